#include "services/Defaults.h"

#include "services/PrivateFile.h"

#include "kit/JsonNumber.h"
#include "services/DataPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <algorithm>
#include <sys/stat.h>

namespace {

// Settings files are a few kilobytes; far beyond this is not something a person wrote.
constexpr qint64 maxFileBytes = 64 * 1024 * 1024;

} // namespace

Defaults& Defaults::shared() {
    static Defaults store(DataPaths::configFile());
    return store;
}

void Defaults::redirect(const QString& path) {
    shared().repoint(path);
}

Defaults::Defaults(const QString& path)
    : path_(path) {}

void Defaults::repoint(const QString& path) {
    const bool heard =
        std::any_of(listeners_.begin(), listeners_.end(), [](const auto& l) { return !l.second.expired(); });
    const QJsonObject before = values_;
    path_ = path;
    values_ = QJsonObject();
    loaded_ = false;
    writable_ = true;
    changed_.clear();
    stamp_ = {};
    // Listeners hear of the new file's values at once; unheard, it is read on first use.
    if (heard) {
        load();
        notify(before);
    }
}

Defaults::Subscription Defaults::listen(const QString& key, std::function<void()> changed) {
    load(); // what the listener hears of is a change from the values read now
    auto subscription = std::make_shared<const std::function<void()>>(std::move(changed));
    listeners_.emplace_back(key, subscription);
    return subscription;
}

void Defaults::notify(const QJsonObject& before) {
    std::erase_if(listeners_, [](const auto& l) { return l.second.expired(); });
    std::vector<Subscription> due;
    for (const auto& [key, listener] : listeners_)
        if (before.value(key) != values_.value(key))
            if (auto alive = listener.lock()) due.push_back(std::move(alive));
    for (const auto& listener : due)
        (*listener)();
}

Defaults::Stamp Defaults::stampOnDisk() const {
    struct stat st {};
    if (::stat(QFile::encodeName(path_).constData(), &st) != 0) return {};
    return {true, quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
            qint64(st.st_mtim.tv_nsec)};
}

std::optional<QJsonObject> Defaults::readFile() const {
    std::optional<QJsonObject> decoded;
    const auto good = [&decoded](const QByteArray& bytes) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
        decoded = doc.object();
        return true;
    };
    // A damaged file is kept for the user to look at, under a name that no later write will touch, and
    // the copy an earlier save kept takes its place.
    const PrivateFile::Loaded found =
        PrivateFile::load(path_, maxFileBytes, QDateTime::currentDateTime(), good);
    writable_ = found.writable;
    if (found.bytes) return decoded;
    // Nothing good: a file left where it is reads as empty; one set aside leaves nothing to merge with.
    if (QFileInfo::exists(path_)) return QJsonObject();
    return std::nullopt;
}

void Defaults::load() const {
    if (loaded_) return;
    loaded_ = true;
    stamp_ = stampOnDisk();
    values_ = readFile().value_or(QJsonObject());
}

void Defaults::save() const {
    // Hand edits made while the program runs win for every key it has not changed since. A file that
    // went away is written again whole rather than taken as an order to forget everything.
    if (const Stamp onDisk = stampOnDisk(); onDisk != stamp_ && onDisk.exists) {
        if (const auto disk = readFile()) {
            QJsonObject merged = *disk;
            for (const QString& key : changed_) {
                if (const auto mine = values_.constFind(key); mine != values_.constEnd())
                    merged.insert(key, mine.value());
                else
                    merged.remove(key);
            }
            values_ = merged;
        }
        stamp_ = onDisk;
    }
    if (!writable_) return;
    if (!PrivateFile::write(path_, QJsonDocument(values_).toJson(QJsonDocument::Indented))) return;
    stamp_ = stampOnDisk();
    changed_.clear();
}

std::optional<QJsonValue> Defaults::value(const QString& key) const {
    load();
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return it.value();
}

bool Defaults::contains(const QString& key) const {
    load();
    return values_.contains(key);
}

std::optional<bool> Defaults::boolean(const QString& key) const {
    const auto v = value(key);
    if (!v || !v->isBool()) return std::nullopt;
    return v->toBool();
}

std::optional<qint64> Defaults::integer(const QString& key) const {
    const auto v = value(key);
    if (!v) return std::nullopt;
    return kit::wholeNumber(*v);
}

std::optional<double> Defaults::number(const QString& key) const {
    const auto v = value(key);
    if (!v || !v->isDouble()) return std::nullopt;
    return v->toDouble();
}

std::optional<QString> Defaults::string(const QString& key) const {
    const auto v = value(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->toString();
}

std::optional<QJsonArray> Defaults::array(const QString& key) const {
    const auto v = value(key);
    if (!v || !v->isArray()) return std::nullopt;
    return v->toArray();
}

std::optional<QJsonObject> Defaults::object(const QString& key) const {
    const auto v = value(key);
    if (!v || !v->isObject()) return std::nullopt;
    return v->toObject();
}

void Defaults::set(const QString& key, const QJsonValue& value) {
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    load();
    const QJsonObject before = values_;
    values_.insert(key, value);
    changed_.insert(key);
    save();
    notify(before);
}

void Defaults::set(std::initializer_list<std::pair<QString, QJsonValue>> values) {
    load();
    const QJsonObject before = values_;
    for (const auto& [key, value] : values) {
        if (value.isUndefined())
            values_.remove(key);
        else
            values_.insert(key, value);
        changed_.insert(key);
    }
    save();
    notify(before);
}

void Defaults::remove(const QString& key) {
    load();
    if (!values_.contains(key)) return;
    const QJsonObject before = values_;
    values_.remove(key);
    changed_.insert(key);
    save();
    notify(before);
}
