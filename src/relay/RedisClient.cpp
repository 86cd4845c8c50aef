#include "relay/RedisClient.h"

#include <hiredis/async.h>
#include <vector>

struct RedisClient::Pending {
    Done done;
};

namespace {

RedisClient::Reply copyOf(const redisReply* r) {
    RedisClient::Reply out;
    using Type = RedisClient::Reply::Type;
    switch (r->type) {
    case REDIS_REPLY_INTEGER:
        out.type = Type::integer;
        out.integer = r->integer;
        break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
    case REDIS_REPLY_ERROR:
        out.type = r->type == REDIS_REPLY_STRING   ? Type::text
                   : r->type == REDIS_REPLY_STATUS ? Type::status
                                                   : Type::error;
        out.text = QByteArray(r->str, qsizetype(r->len));
        break;
    case REDIS_REPLY_ARRAY:
        out.type = Type::array;
        out.items.reserve(qsizetype(r->elements));
        for (size_t i = 0; i < r->elements; ++i)
            out.items.append(copyOf(r->element[i]));
        break;
    default:
        break;
    }
    return out;
}

RedisClient::Reply failure(const QByteArray& why) {
    RedisClient::Reply r;
    r.type = RedisClient::Reply::Type::error;
    r.text = why;
    return r;
}

RedisClient* clientOf(const redisAsyncContext* context) {
    return static_cast<RedisClient*>(context->data);
}

} // namespace

RedisClient::RedisClient() = default;

RedisClient::~RedisClient() {
    gone_ = true;
    // Answers what is pending with nothing (skipped, as we are gone) and frees the context.
    if (context_) redisAsyncFree(std::exchange(context_, nullptr));
}

bool RedisClient::connectTo(const QString& host, quint16 port, QString* error) {
    context_ = redisAsyncConnect(host.toUtf8().constData(), port);
    if (!context_ || context_->err) {
        *error = context_ ? QString::fromLocal8Bit(context_->errstr) : QStringLiteral("out of memory");
        if (context_) redisAsyncFree(std::exchange(context_, nullptr));
        return false;
    }
    context_->data = this;
    context_->ev.data = this;
    context_->ev.addRead = addRead;
    context_->ev.delRead = delRead;
    context_->ev.addWrite = addWrite;
    context_->ev.delWrite = delWrite;
    context_->ev.cleanup = cleanup;
    redisAsyncSetConnectCallback(context_, connectedHook);
    redisAsyncSetDisconnectCallback(context_, disconnectedHook);
    return true;
}

void RedisClient::command(const QList<QByteArray>& words, Done done) {
    if (!context_ || gone_) {
        if (done) done(failure("not connected"));
        return;
    }
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const QByteArray& w : words) {
        argv.push_back(w.constData());
        lengths.push_back(size_t(w.size()));
    }
    auto* pending = new Pending{std::move(done)};
    if (redisAsyncCommandArgv(context_, replied, pending, int(argv.size()), argv.data(), lengths.data()) !=
        REDIS_OK) {
        if (pending->done) pending->done(failure("cannot send"));
        delete pending;
    }
}

void RedisClient::subscribe(const QList<QByteArray>& channels,
                            std::function<void(const QByteArray&, const QByteArray&)> onMessage,
                            const std::function<void()>& subscribed) {
    onMessage_ = std::move(onMessage);
    auto confirmed = std::make_shared<int>(0);
    const int wanted = int(channels.size());
    subscription_ = std::make_unique<Pending>(Pending{[this, confirmed, wanted, subscribed](const Reply& r) {
        if (r.type != Reply::Type::array || r.items.size() < 3) return;
        const QByteArray& kind = r.items[0].text;
        if (kind == "message") {
            if (onMessage_) onMessage_(r.items[1].text, r.items[2].text);
        } else if (kind == "subscribe" && ++*confirmed == wanted && subscribed) {
            subscribed();
        }
    }});
    QList<QByteArray> words{"SUBSCRIBE"};
    words += channels;
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const QByteArray& w : words) {
        argv.push_back(w.constData());
        lengths.push_back(size_t(w.size()));
    }
    if (!context_ || redisAsyncCommandArgv(
                         context_,
                         [](redisAsyncContext* c, void* reply, void* data) {
                             auto* p = static_cast<Pending*>(data);
                             if (reply && !clientOf(c)->gone_)
                                 p->done(copyOf(static_cast<redisReply*>(reply)));
                         },
                         subscription_.get(), int(argv.size()), argv.data(), lengths.data()) != REDIS_OK) {
        lost(QStringLiteral("cannot subscribe"));
    }
}

void RedisClient::replied(redisAsyncContext* context, void* reply, void* data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    RedisClient* self = clientOf(context);
    if (self->gone_ || !pending->done) return;
    pending->done(reply ? copyOf(static_cast<redisReply*>(reply)) : failure("connection lost"));
}

void RedisClient::connectedHook(const redisAsyncContext* context, int status) {
    RedisClient* self = clientOf(context);
    if (status != REDIS_OK) {
        // hiredis frees the context after this.
        self->context_ = nullptr;
        return self->lost(QString::fromLocal8Bit(context->errstr));
    }
    self->connected_ = true;
    if (self->onConnected) self->onConnected();
}

void RedisClient::disconnectedHook(const redisAsyncContext* context, int status) {
    RedisClient* self = clientOf(context);
    // hiredis frees the context after this.
    self->context_ = nullptr;
    self->connected_ = false;
    if (!self->gone_)
        self->lost(status == REDIS_OK ? QStringLiteral("closed") : QString::fromLocal8Bit(context->errstr));
}

void RedisClient::lost(const QString& why) {
    if (gone_) return;
    gone_ = true;
    if (onLost) onLost(why);
}

void RedisClient::addRead(void* data) {
    auto* self = static_cast<RedisClient*>(data);
    if (!self->reader_) {
        self->reader_ = std::make_unique<QSocketNotifier>(self->context_->c.fd, QSocketNotifier::Read);
        QObject::connect(self->reader_.get(), &QSocketNotifier::activated, [self] {
            if (self->context_) redisAsyncHandleRead(self->context_);
        });
    }
    self->reader_->setEnabled(true);
}

void RedisClient::delRead(void* data) {
    auto* self = static_cast<RedisClient*>(data);
    if (self->reader_) self->reader_->setEnabled(false);
}

void RedisClient::addWrite(void* data) {
    auto* self = static_cast<RedisClient*>(data);
    if (!self->writer_) {
        self->writer_ = std::make_unique<QSocketNotifier>(self->context_->c.fd, QSocketNotifier::Write);
        QObject::connect(self->writer_.get(), &QSocketNotifier::activated, [self] {
            if (self->context_) redisAsyncHandleWrite(self->context_);
        });
    }
    self->writer_->setEnabled(true);
}

void RedisClient::delWrite(void* data) {
    auto* self = static_cast<RedisClient*>(data);
    if (self->writer_) self->writer_->setEnabled(false);
}

void RedisClient::cleanup(void* data) {
    // Called from inside a notifier's own signal when the connection breaks: let the loop free them.
    auto* self = static_cast<RedisClient*>(data);
    if (self->reader_) {
        self->reader_->setEnabled(false);
        self->reader_.release()->deleteLater();
    }
    if (self->writer_) {
        self->writer_->setEnabled(false);
        self->writer_.release()->deleteLater();
    }
}
