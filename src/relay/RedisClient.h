#pragma once

#include <QByteArray>
#include <QList>
#include <QSocketNotifier>
#include <QString>
#include <functional>
#include <memory>

struct redisAsyncContext;

// One connection to a Redis server through hiredis's asynchronous interface, driven by the process's
// own event loop: hiredis asks for read and write readiness and we give it through socket notifiers.
// Replies come back in the order the commands were sent. When the connection is lost, every pending
// command is answered with an error and onLost is called once; the object is then done.
class RedisClient {
public:
    struct Reply {
        enum class Type { nil, integer, text, array, status, error };
        Type type = Type::nil;
        long long integer = 0;
        QByteArray text; // a string, a status or an error
        QList<Reply> items;

        bool isError() const { return type == Type::error; }
    };
    using Done = std::function<void(const Reply&)>;

    RedisClient();
    ~RedisClient();
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    // Starts connecting; false with the reason when it cannot even start. Commands may be sent at once:
    // they go out when the connection is up.
    bool connectTo(const QString& host, quint16 port, QString* error);
    bool isConnected() const { return connected_; }

    // Sends one command (its words as given, binary-safe); `done` may be empty.
    void command(const QList<QByteArray>& words, Done done = {});
    // Subscribes to the channels; `onMessage` gets (channel, payload) for each message, `subscribed`
    // once Redis has confirmed them all.
    void subscribe(const QList<QByteArray>& channels,
                   std::function<void(const QByteArray&, const QByteArray&)> onMessage,
                   const std::function<void()>& subscribed = {});

    std::function<void()> onConnected;
    std::function<void(const QString& why)> onLost;

private:
    struct Pending;
    static void replied(redisAsyncContext* context, void* reply, void* data);
    static void connectedHook(const redisAsyncContext* context, int status);
    static void disconnectedHook(const redisAsyncContext* context, int status);
    static void addRead(void* data);
    static void delRead(void* data);
    static void addWrite(void* data);
    static void delWrite(void* data);
    static void cleanup(void* data);
    void lost(const QString& why);

    redisAsyncContext* context_ = nullptr;
    std::unique_ptr<QSocketNotifier> reader_;
    std::unique_ptr<QSocketNotifier> writer_;
    bool connected_ = false;
    bool gone_ = false;
    std::function<void(const QByteArray&, const QByteArray&)> onMessage_;
    // hiredis keeps the callback of a subscription for every message on its channels.
    std::unique_ptr<Pending> subscription_;
};
