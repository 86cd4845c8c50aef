#include "visits/AvahiDiscovery.h"

#include "kit/Logging.h"
#include "visits/BrowseTable.h"
#include "visits/QtAvahiPoll.h"

#include <QObject>
#include <QTimer>
#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <net/if.h>

namespace {

constexpr int reconnectMs = 10000;

// The one connection to the daemon, shared by every AvahiDiscovery of the process.
class AvahiSession {
public:
    // Never destroyed: its timer and client must not outlive the application object at exit.
    static AvahiSession& shared() {
        static AvahiSession& session = *new AvahiSession;
        return session;
    }

    // The running client, connecting first when there is none; null while the daemon is away.
    AvahiClient* client() {
        if (!client_) connect();
        return running_ ? client_ : nullptr;
    }

    void join(AvahiDiscovery::State* s) { members_.push_back(s); }
    void leave(AvahiDiscovery::State* s) {
        members_.erase(std::remove(members_.begin(), members_.end(), s), members_.end());
    }

private:
    AvahiSession() {
        retry_.setSingleShot(true);
        QObject::connect(&retry_, &QTimer::timeout, [this] { retry(); });
    }

    void connect();
    void retry();
    void changed(AvahiClient* c, AvahiClientState state);
    static void onClient(AvahiClient* c, AvahiClientState state, void* self) {
        static_cast<AvahiSession*>(self)->changed(c, state);
    }

    AvahiClient* client_ = nullptr;
    bool running_ = false;
    bool reported_ = false; // the daemon's absence was logged
    QTimer retry_;
    std::vector<AvahiDiscovery::State*> members_;
};

} // namespace

struct AvahiDiscovery::State {
    struct Publication {
        QString name, type;
        quint16 port;
        Txt txt;
    };
    struct Entry {
        State* owner;
        Service service;
        std::optional<Txt> txt;
        bool settled = false;
        AvahiServiceResolver* resolver = nullptr;
    };
    struct Lookup {
        State* owner;
        AvahiServiceResolver* resolver = nullptr;
        Resolved done;
    };

    std::optional<Publication> wanted;
    QString browsing;
    Results onChange;

    AvahiEntryGroup* group = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    BrowseTable table{size_t(maxServices), size_t(maxWaiting)};
    std::vector<std::unique_ptr<Entry>> entries; // the services the table holds, with their TXT records
    std::vector<std::unique_ptr<Lookup>> lookups;
    bool reportedFull = false;
    QObject context; // later answers are dropped with it

    ~State() { drop(); }

    // Brings the daemon's objects in line with what is wanted, when the daemon is there.
    void apply() {
        AvahiClient* c = AvahiSession::shared().client();
        if (!c) return;
        if (wanted && !group) publishNow(c);
        if (onChange && !browser) browseNow(c);
    }

    // Forgets every object of the daemon (it went away, or this object ends). Pending lookups fail.
    void drop() {
        dropGroup();
        dropBrowser();
        for (auto& l : lookups) {
            if (l->resolver) avahi_service_resolver_free(l->resolver);
            l->resolver = nullptr;
            failLater(std::move(l->done));
        }
        lookups.clear();
    }

    void dropGroup() {
        if (group) avahi_entry_group_free(group);
        group = nullptr;
    }

    void dropBrowser() {
        if (browser) avahi_service_browser_free(browser);
        browser = nullptr;
        for (auto& e : entries)
            if (e->resolver) avahi_service_resolver_free(e->resolver);
        entries.clear();
        table.clear();
    }

    void failLater(Resolved done) {
        if (!done) return;
        QTimer::singleShot(0, &context, [done = std::move(done)] { done(std::nullopt); });
    }

    void publishNow(AvahiClient* c) {
        group = avahi_entry_group_new(c, &State::onGroup, this);
        if (!group) {
            qCWarning(logVisits) << "cannot advertise visits:" << avahi_strerror(avahi_client_errno(c));
            return;
        }
        AvahiStringList* txt = nullptr;
        for (const auto& [key, value] : wanted->txt)
            txt = avahi_string_list_add_pair(txt, key.toUtf8().constData(), value.toUtf8().constData());
        const int error = avahi_entry_group_add_service_strlst(
            group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
            wanted->name.toUtf8().constData(), wanted->type.toUtf8().constData(), nullptr, nullptr,
            wanted->port, txt);
        avahi_string_list_free(txt);
        if (error < 0 || avahi_entry_group_commit(group) < 0) {
            qCWarning(logVisits) << "cannot advertise visits:"
                                 << avahi_strerror(error < 0 ? error : avahi_client_errno(c));
            dropGroup();
        }
    }

    static void onGroup(AvahiEntryGroup*, AvahiEntryGroupState state, void* self) {
        auto* s = static_cast<State*>(self);
        if (state == AVAHI_ENTRY_GROUP_COLLISION)
            qCWarning(logVisits)
                << "another service on the network has this install's visit name; not advertised";
        else if (state == AVAHI_ENTRY_GROUP_FAILURE && s->group)
            qCWarning(logVisits) << "advertising visits failed:"
                                 << avahi_strerror(
                                        avahi_client_errno(avahi_entry_group_get_client(s->group)));
    }

    void browseNow(AvahiClient* c) {
        browser =
            avahi_service_browser_new(c, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, browsing.toUtf8().constData(),
                                      nullptr, AvahiLookupFlags(0), &State::onBrowse, this);
        if (!browser)
            qCWarning(logVisits) << "cannot look for nearby pets:" << avahi_strerror(avahi_client_errno(c));
    }

    static void onBrowse(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                         AvahiLookupResultFlags, void* self) {
        auto* s = static_cast<State*>(self);
        if (event == AVAHI_BROWSER_FAILURE) {
            qCWarning(logVisits) << "looking for nearby pets failed:"
                                 << avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(b)));
            s->dropBrowser();
            s->report();
            return;
        }
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
        const Service service{QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain),
                              int(interface), int(protocol)};
        AvahiClient* c = avahi_service_browser_get_client(b);
        if (event == AVAHI_BROWSER_REMOVE) {
            const auto found = std::find_if(s->entries.begin(), s->entries.end(),
                                            [&](const auto& e) { return e->service == service; });
            const std::vector<Service> inItsPlace = s->table.lost(service);
            if (found == s->entries.end()) return; // one that waited for room
            if ((*found)->resolver) avahi_service_resolver_free((*found)->resolver);
            s->entries.erase(found);
            for (const Service& next : inItsPlace)
                s->hold(c, next);
            s->report();
            return;
        }
        if (!s->table.found(service)) {
            if (s->table.filled() && !s->reportedFull)
                qCWarning(logVisits) << "more than" << maxServices
                                     << "services nearby; the rest wait for room";
            s->reportedFull = s->table.filled();
            return;
        }
        s->hold(c, service);
        if (s->entries.back()->settled) s->report();
    }

    // Keeps a service the table holds, and reads its TXT record; the address is looked up when someone
    // knocks.
    void hold(AvahiClient* c, const Service& service) {
        auto entry = std::make_unique<Entry>();
        entry->owner = this;
        entry->service = service;
        entry->resolver = avahi_service_resolver_new(
            c, AvahiIfIndex(service.interfaceIndex), AvahiProtocol(service.protocol),
            service.name.toUtf8().constData(), service.type.toUtf8().constData(),
            service.domain.toUtf8().constData(), AVAHI_PROTO_UNSPEC, AVAHI_LOOKUP_NO_ADDRESS, &State::onTxt,
            entry.get());
        if (!entry->resolver) entry->settled = true;
        entries.push_back(std::move(entry));
    }

    static void onTxt(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                      const char*, const char*, const char*, const char*, const AvahiAddress*, uint16_t,
                      AvahiStringList* txt, AvahiLookupResultFlags, void* entryPointer) {
        auto* entry = static_cast<Entry*>(entryPointer);
        State* s = entry->owner;
        if (event == AVAHI_RESOLVER_FOUND) entry->txt = readTxt(txt);
        entry->settled = true;
        avahi_service_resolver_free(r);
        entry->resolver = nullptr;
        s->report();
    }

    static Txt readTxt(AvahiStringList* list) {
        Txt out;
        for (AvahiStringList* l = list; l; l = avahi_string_list_get_next(l)) {
            char* key = nullptr;
            char* value = nullptr;
            size_t size = 0;
            if (avahi_string_list_get_pair(l, &key, &value, &size) < 0) continue;
            out.append(
                {QString::fromUtf8(key), value ? QString::fromUtf8(value, qsizetype(size)) : QString()});
            avahi_free(key);
            avahi_free(value);
        }
        return out;
    }

    void report() {
        if (!onChange) return;
        std::vector<Found> found;
        for (const auto& e : entries)
            if (e->settled) found.push_back({e->service, e->txt});
        // Handed over on a later turn: the owner may stop browsing from inside.
        QTimer::singleShot(0, &context, [this, found = std::move(found)] {
            if (onChange) onChange(found);
        });
    }

    void lookUp(const Service& service, Resolved done) {
        AvahiClient* c = AvahiSession::shared().client();
        if (!c) return failLater(std::move(done));
        auto lookup = std::make_unique<Lookup>(Lookup{this, nullptr, std::move(done)});
        lookup->resolver = avahi_service_resolver_new(
            c, service.interfaceIndex < 0 ? AVAHI_IF_UNSPEC : service.interfaceIndex,
            service.protocol < 0 ? AVAHI_PROTO_UNSPEC : service.protocol, service.name.toUtf8().constData(),
            service.type.toUtf8().constData(), service.domain.toUtf8().constData(), AVAHI_PROTO_UNSPEC,
            AvahiLookupFlags(0), &State::onResolved, lookup.get());
        if (!lookup->resolver) {
            qCWarning(logVisits) << "cannot look up" << service.name << ":"
                                 << avahi_strerror(avahi_client_errno(c));
            return failLater(std::move(lookup->done));
        }
        lookups.push_back(std::move(lookup));
    }

    static void onResolved(AvahiServiceResolver* r, AvahiIfIndex interface, AvahiProtocol,
                           AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
                           const AvahiAddress* address, uint16_t port, AvahiStringList*,
                           AvahiLookupResultFlags, void* lookupPointer) {
        auto* lookup = static_cast<Lookup*>(lookupPointer);
        State* s = lookup->owner;
        std::optional<Address> answer;
        if (event == AVAHI_RESOLVER_FOUND && address)
            answer = toAddress(*address, interface, port);
        else
            qCInfo(logVisits) << "could not find" << name << "on the network any more";
        Resolved done = std::move(lookup->done);
        avahi_service_resolver_free(r);
        s->lookups.erase(std::find_if(s->lookups.begin(), s->lookups.end(),
                                      [&](const auto& l) { return l.get() == lookup; }));
        QTimer::singleShot(0, &s->context, [done = std::move(done), answer] { done(answer); });
    }

    static std::optional<Address> toAddress(const AvahiAddress& a, AvahiIfIndex interface, uint16_t port) {
        Address out;
        out.port = port;
        if (a.proto == AVAHI_PROTO_INET) {
            out.host = QHostAddress(quint32(ntohl(a.data.ipv4.address)));
        } else if (a.proto == AVAHI_PROTO_INET6) {
            out.host = QHostAddress(a.data.ipv6.address);
            char ifname[IF_NAMESIZE] = {};
            if (out.host.isLinkLocal() && if_indextoname(unsigned(interface), ifname))
                out.host.setScopeId(QString::fromLocal8Bit(ifname));
        } else {
            return std::nullopt;
        }
        return out;
    }
};

void AvahiSession::connect() {
    int error = 0;
    running_ = false;
    AvahiClient* c =
        avahi_client_new(QtAvahiPoll::api(), AvahiClientFlags(0), &AvahiSession::onClient, this, &error);
    if (!c) {
        if (!reported_)
            qCWarning(logVisits) << "visits on the local network are unavailable:" << avahi_strerror(error);
        reported_ = true;
        if (!members_.empty()) retry_.start(reconnectMs);
        return;
    }
    client_ = c;
    running_ = avahi_client_get_state(c) == AVAHI_CLIENT_S_RUNNING;
    if (reported_) qCInfo(logVisits) << "visits on the local network are available again";
    reported_ = false;
}

void AvahiSession::retry() {
    if (client_ || members_.empty()) return;
    connect();
    if (!running_) return;
    for (AvahiDiscovery::State* m : members_)
        m->apply();
}

void AvahiSession::changed(AvahiClient* c, AvahiClientState state) {
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        if (client_ && c != client_) return;
        if (running_) return;
        running_ = true;
        // Called from inside avahi_client_new too, before client_ is known: apply once it is.
        QTimer::singleShot(0, [this] {
            if (!running_) return;
            for (AvahiDiscovery::State* m : members_)
                m->apply();
        });
        return;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The daemon renames its host; advertise again once it runs.
        running_ = false;
        for (AvahiDiscovery::State* m : members_)
            m->dropGroup();
        return;
    case AVAHI_CLIENT_FAILURE: {
        if (c != client_ && client_) return;
        qCWarning(logVisits) << "lost the Avahi daemon:" << avahi_strerror(avahi_client_errno(c));
        reported_ = true;
        running_ = false;
        for (AvahiDiscovery::State* m : members_) {
            m->drop();
            m->report();
        }
        // Freed on a later turn: the library is still inside this client's callback.
        AvahiClient* dead = client_ ? client_ : c;
        client_ = nullptr;
        QTimer::singleShot(0, [dead] { avahi_client_free(dead); });
        retry_.start(reconnectMs);
        return;
    }
    case AVAHI_CLIENT_CONNECTING:
        return;
    }
}

AvahiDiscovery::AvahiDiscovery()
    : state_(std::make_unique<State>()) {
    AvahiSession::shared().join(state_.get());
}

AvahiDiscovery::~AvahiDiscovery() {
    AvahiSession::shared().leave(state_.get());
}

void AvahiDiscovery::publish(const QString& name, const QString& type, quint16 port, const Txt& txt) {
    state_->dropGroup();
    state_->wanted = State::Publication{name, type, port, txt};
    state_->apply();
}

void AvahiDiscovery::unpublish() {
    state_->wanted.reset();
    state_->dropGroup();
}

void AvahiDiscovery::browse(const QString& type, Results onChange) {
    state_->dropBrowser();
    state_->browsing = type;
    state_->onChange = std::move(onChange);
    state_->reportedFull = false;
    state_->apply();
}

void AvahiDiscovery::stopBrowsing() {
    state_->onChange = nullptr;
    state_->dropBrowser();
}

void AvahiDiscovery::resolve(const Service& service, Resolved done) {
    state_->lookUp(service, std::move(done));
}

std::unique_ptr<ServiceDiscovery> ServiceDiscovery::makeDefault() {
    return std::make_unique<AvahiDiscovery>();
}
