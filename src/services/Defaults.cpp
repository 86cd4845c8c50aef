#include "services/Defaults.h"

#include "services/PrivateFile.h"

#include "services/DataPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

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
    path_ = path;
    values_ = QJsonObject();
    loaded_ = false;
    writable_ = true;
}

void Defaults::load() const {
    if (loaded_) return;
    loaded_ = true;
    values_ = QJsonObject();

    QFile file(path_);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        writable_ = false;
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        values_ = doc.object();
        return;
    }

    // Keep the damaged file for the user to look at, under a name that no later write will touch.
    if (!PrivateFile::moveAside(path_, QDateTime::currentDateTime())) writable_ = false;
}

void Defaults::save() const {
    if (!writable_) return;
    PrivateFile::write(path_, QJsonDocument(values_).toJson(QJsonDocument::Indented));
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
    if (!v || !v->isDouble()) return std::nullopt;
    // toInteger() falls back to its default for fractions and out-of-range numbers: two different
    // defaults agreeing means the number really is a whole qint64.
    const qint64 a = v->toInteger(0);
    const qint64 b = v->toInteger(1);
    if (a != b) return std::nullopt;
    return a;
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
    values_.insert(key, value);
    save();
}

void Defaults::set(std::initializer_list<std::pair<QString, QJsonValue>> values) {
    load();
    for (const auto& [key, value] : values) {
        if (value.isUndefined())
            values_.remove(key);
        else
            values_.insert(key, value);
    }
    save();
}

void Defaults::remove(const QString& key) {
    load();
    if (!values_.contains(key)) return;
    values_.remove(key);
    save();
}
