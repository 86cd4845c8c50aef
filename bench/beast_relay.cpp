// A stand-in relay on Boost.Beast (WebSocket) and Boost.Asio (its loop), for relay_bench to measure
// against ours: the same upgrade (path and id/key headers), a welcome with a code, "pong" for "ping",
// and a knock answered with "ringing" to the caller and "knock" to the host. It keeps no store and no
// presence, so what it costs per connection is Beast's stream, its read buffer and a small record:
// the least a relay built on Beast would cost.
//   beast_relay --listen 127.0.0.1:PORT [--db IGNORED]   (prints "listening PORT" once it is)
#include "visits/RelayWire.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

class Install;
std::unordered_map<std::string, std::weak_ptr<Install>> byCode;
unsigned long long nextCode = 0;

class Install : public std::enable_shared_from_this<Install> {
public:
    explicit Install(tcp::socket socket)
        : ws_(std::move(socket)) {}

    void start() {
        request_ = std::make_unique<http::request<http::empty_body>>();
        http::async_read(ws_.next_layer(), buffer_, *request_,
                         [self = shared_from_this()](beast::error_code e, size_t) { self->upgrade(e); });
    }

private:
    void upgrade(beast::error_code e) {
        if (e) return;
        const auto& r = *request_;
        if (r.target() != RelayWire::path || r[RelayWire::idHeader].empty() ||
            r[RelayWire::keyHeader].size() < 32) {
            return;
        }
        ws_.read_message_max(RelayWire::maxFrameBytes);
        ws_.async_accept(r, [self = shared_from_this()](beast::error_code e) {
            self->request_.reset();
            if (e) return;
            self->code_ = "BENCH-" + std::to_string(++nextCode);
            byCode[self->code_] = self;
            self->send(
                RelayWire::writeFrame({{"t", "welcome"}, {"code", QString::fromStdString(self->code_)}})
                    .toStdString());
            self->read();
        });
    }

    void read() {
        ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code e, size_t) {
            if (e) return self->gone();
            const std::string text = beast::buffers_to_string(self->buffer_.data());
            // Give the buffer back between messages, as our connections do.
            self->buffer_ = beast::flat_buffer();
            self->received(text);
            self->read();
        });
    }

    void received(const std::string& text) {
        if (text == "ping") return send("pong");
        const auto m = RelayWire::readFrame(QString::fromStdString(text));
        if (!m || m->value("t").toString() != QLatin1String("knock")) return;
        const QString session = m->value("session").toString();
        auto host = byCode[m->value("to").toString().toStdString()].lock();
        if (!host) {
            send(RelayWire::writeFrame({{"t", "closed"}, {"session", session}, {"why", "nobody"}})
                     .toStdString());
            return;
        }
        host->send(RelayWire::writeFrame({{"t", "knock"},
                                          {"from", QString::fromStdString(code_)},
                                          {"session", session},
                                          {"msg", m->value("msg")}})
                       .toStdString());
        send(RelayWire::writeFrame({{"t", "ringing"}, {"session", session}, {"stranger", true}})
                 .toStdString());
    }

    // One write at a time on a Beast stream: the rest wait in order.
    void send(std::string text) {
        out_.push_back(std::move(text));
        if (out_.size() == 1) writeNext();
    }
    void writeNext() {
        ws_.text(true);
        ws_.async_write(net::buffer(out_.front()), [self = shared_from_this()](beast::error_code e, size_t) {
            if (e) return;
            self->out_.pop_front();
            if (!self->out_.empty()) self->writeNext();
        });
    }

    void gone() {
        if (!code_.empty()) byCode.erase(code_);
    }

    websocket::stream<tcp::socket> ws_;
    beast::flat_buffer buffer_;
    std::unique_ptr<http::request<http::empty_body>> request_;
    std::deque<std::string> out_;
    std::string code_;
};

void acceptNext(tcp::acceptor& acceptor) {
    acceptor.async_accept([&acceptor](beast::error_code e, tcp::socket socket) {
        if (!e) std::make_shared<Install>(std::move(socket))->start();
        acceptNext(acceptor);
    });
}

} // namespace

int main(int argc, char** argv) {
    std::string listen = "127.0.0.1:0";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--listen") listen = argv[i + 1];
    }
    const auto colon = listen.rfind(':');
    net::io_context loop(1);
    tcp::acceptor acceptor(loop, {net::ip::make_address(listen.substr(0, colon)),
                                  static_cast<unsigned short>(std::stoi(listen.substr(colon + 1)))});
    std::printf("listening %u\n", unsigned(acceptor.local_endpoint().port()));
    std::fflush(stdout);
    net::signal_set stop(loop, SIGTERM, SIGINT);
    stop.async_wait([&](beast::error_code, int) { loop.stop(); });
    acceptNext(acceptor);
    loop.run();
    return 0;
}
