#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The user's settings and small saved state: one JSON object in a private file, read once on first use
// and written whole and atomically on every change. Values keep their JSON type, so a flag read back is
// a flag and a count is a count. Main thread only.
//
// Before each write the file is looked at again: when it changed on disk (edited by hand while the
// program runs), it is read back and keeps its values for every key this program has not changed since.
//
// Failures are quiet, with one log line: a missing file is an empty store; a file that is empty or not
// a JSON object is moved aside to "<file>.bad-<yyyyMMdd-HHmmss>" (never overwritten unread) and the
// store starts from the copy the save before kept ("<file>.previous") when that one is good, else
// empty; a file that cannot be read is left alone and the session's changes stay in memory; a failed
// write leaves the file as it was and the value changed in memory only, is told to the user
// (FileTrouble) and is tried again at the next change.
//
// Lab mode points the shared store at a throw-away file with redirect(); references to shared() stay
// valid because the same object is re-pointed rather than replaced.
class Defaults {
public:
    // The process-wide store, made on first use at DataPaths::configFile().
    static Defaults& shared();
    // Points the shared store at `path`: what it held in memory is dropped and `path` is read on next use
    // (at once while anyone listens).
    static void redirect(const QString& path);

    explicit Defaults(const QString& path);

    QString path() const { return path_; }

    std::optional<QJsonValue> value(const QString& key) const;
    bool contains(const QString& key) const;

    // Typed readers answer nothing when the key is absent or holds another type. A bool is not an
    // integer; an integer is a JSON number with a whole value that fits in qint64.
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QJsonArray> array(const QString& key) const;
    std::optional<QJsonObject> object(const QString& key) const;

    bool boolOr(const QString& key, bool fallback) const { return boolean(key).value_or(fallback); }
    qint64 intOr(const QString& key, qint64 fallback) const { return integer(key).value_or(fallback); }

    // An undefined value removes the key.
    void set(const QString& key, const QJsonValue& value);
    // Several keys in one write of the file.
    void set(std::initializer_list<std::pair<QString, QJsonValue>> values);
    void remove(const QString& key);

    // Listening lasts as long as this handle.
    using Subscription = std::shared_ptr<const std::function<void()>>;
    // Calls `changed` after every change of the value under `key`: a write of another value, a removal, a
    // hand edit taken in from the file, or a redirect to a file that holds another value. Writing an
    // equal value is no change. The listener may read and write the store.
    [[nodiscard]] Subscription listen(const QString& key, std::function<void()> changed);

private:
    // What identifies one version of the file on disk; an atomic replace gives a new inode.
    struct Stamp {
        bool exists = false;
        quint64 inode = 0;
        qint64 size = 0, seconds = 0, nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    void load() const;
    void save() const;
    void repoint(const QString& path);
    Stamp stampOnDisk() const;
    // The file's object: empty when missing or left alone, nothing when it was damaged (and moved aside).
    std::optional<QJsonObject> readFile() const;
    // Calls the listeners of every key whose value differs from `before`.
    void notify(const QJsonObject& before);

    QString path_;
    mutable QJsonObject values_;
    mutable bool loaded_ = false;
    // False when the file on disk could not be read or moved aside: it must not be replaced unread.
    mutable bool writable_ = true;
    // Keys set or removed since the last write, and the file as that write left it.
    mutable QSet<QString> changed_;
    mutable Stamp stamp_;
    std::vector<std::pair<QString, std::weak_ptr<const std::function<void()>>>> listeners_;
};
