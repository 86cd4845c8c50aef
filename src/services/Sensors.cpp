#include "services/Sensors.h"
#include "services/LocalClock.h"

#include "services/LogindSleepWatch.h"
#include "services/MountinfoDriveWatch.h"
#include "services/NetworkManagerWatch.h"
#include "services/PulseSoundOutput.h"
#include "services/RouteNetworkWatch.h"
#include "services/SysfsPowerSource.h"
#include "services/UPowerSource.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSensors, "pemmet.sensors")

namespace {

constexpr qint64 lateNagGapMs = 2700 * 1000; // 45 minutes between late-night nags
constexpr qint64 driveGapMs = 60 * 1000;     // one drive event a minute at most
constexpr qint64 audioSettleMs = 8 * 1000;   // sound must play this long before he dances

QByteArray readSmall(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(256).trimmed();
}

// udev writes unsafe bytes of a label as \xHH.
QString unescapeLabel(const QString& name) {
    QByteArray out;
    const QByteArray in = QFile::encodeName(name);
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
            bool ok = false;
            const int byte = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(byte);
                i += 3;
                continue;
            }
        }
        out += in[i];
    }
    return QString::fromUtf8(out);
}

// The kernel's block-device name of a mount's source ("sdb1"), or empty when it is no device.
QString blockName(const QString& source) {
    if (!source.startsWith(QLatin1String("/dev/"))) return {};
    const QString real = QFileInfo(source).canonicalFilePath();
    return QFileInfo(real.isEmpty() ? source : real).fileName();
}

} // namespace

Sensors::Facilities Sensors::machine() {
    const QDBusConnection system = QDBusConnection::systemBus();
    Facilities f;
    f.power = std::make_unique<UPowerSource>(system, std::make_unique<SysfsPowerSource>());
    f.sound = std::make_unique<PulseSoundOutput>();
    f.network =
        std::make_unique<NetworkManagerWatch>(system, [] { return std::make_unique<RouteNetworkWatch>(); });
    f.sleep = std::make_unique<LogindSleepWatch>(system);
    f.drives = std::make_unique<MountinfoDriveWatch>();
    return f;
}

Sensors::Sensors(Facilities facilities)
    : facilities_(std::move(facilities)) {
    lastLateNag = now().addSecs(-2400);
    if (auto* network = facilities_.network.get())
        network->onChange = [this](bool usable) { this->network(usable); };
    if (auto* sleep = facilities_.sleep.get()) {
        sleep->onWillSleep = [this] { willSleep(); };
        sleep->onWake = [this] { didWake(); };
    }
    if (auto* drives = facilities_.drives.get())
        drives->onMount = [this](const MountEntry& entry) { mounted(entry); };
}

// The facilities go first: none may call back into a half-destroyed object.
Sensors::~Sensors() {
    facilities_.drives.reset();
    facilities_.sleep.reset();
    facilities_.network.reset();
    facilities_.sound.reset();
    facilities_.power.reset();
}

QDateTime Sensors::now() const {
    return facilities_.clock ? facilities_.clock() : LocalClock::shared().now(); // asked every second
}

void Sensors::send(const QString& situation, const QString& fallback) {
    if (onEvent) onEvent(situation, fallback);
}

void Sensors::poll() {
    if (facilities_.power)
        facilities_.power->read([this](const std::optional<BatteryReading>& reading) { battery(reading); });
    if (facilities_.sound)
        facilities_.sound->read([this](std::optional<SinkReading> reading) { audio(reading); });
    lateHour();
}

void Sensors::battery(const std::optional<BatteryReading>& reading) {
    if (!reading) return;
    const int pct = reading->percent;
    const bool plugged = reading->charging;
    if (charging && *charging != plugged) {
        const QString level = QString::number(pct) + QLatin1Char('%');
        if (plugged)
            send("They just plugged the charger in. Battery is at " + level + ".",
                 QStringLiteral("Finally. Sweet, sweet electricity."));
        else
            send("They just unplugged the charger. Battery is at " + level + ".",
                 QStringLiteral("Hey, I was using that."));
    }
    charging = plugged;
    if (plugged) {
        warnedLow = false;
        warnedCritical = false;
        return;
    }
    if (pct <= 10 && !warnedCritical) {
        warnedCritical = true;
        send("The battery is critically low at " + QString::number(pct) +
                 "% and not plugged in. You will die when it does.",
             QStringLiteral("WE'RE GOING TO DIE. PLUG. IT. IN."));
        return;
    }
    if (pct <= 20 && !warnedLow) {
        warnedLow = true;
        send("The battery is down to " + QString::number(pct) + "% and not plugged in.",
             QString::number(pct) + "% battery. Might want to plug in.");
    }
}

void Sensors::audio(const std::optional<SinkReading>& reading) {
    if (!reading) return;
    if (reading->name) {
        const QString name = *reading->name;
        if (outputName && *outputName != name)
            send("They just switched the sound output from " + *outputName + " to " + name + ".",
                 name + ". Fine, keep it to yourself.");
        outputName = name;
    }
    if (!reading->running) return;
    if (!*reading->running) {
        audioSince.reset();
        audioPlaying = false;
        announcedAudio = false;
        return;
    }
    const QDateTime t = now();
    if (!audioSince) audioSince = t;
    audioPlaying = audioSince->msecsTo(t) >= audioSettleMs;
    if (audioPlaying && !announcedAudio) {
        announcedAudio = true;
        if (onAudioStart) onAudioStart();
    }
}

void Sensors::lateHour() {
    const QDateTime t = now();
    const int hour = t.time().hour();
    if (hour < 1 || hour > 4 || lastLateNag.msecsTo(t) <= lateNagGapMs) return;
    lastLateNag = t;
    send("It is " + t.toString(QStringLiteral("HH:mm")) +
             ", the middle of the night, and they are still on the computer.",
         QStringLiteral("It's the middle of the night. Go to bed."));
}

void Sensors::network(bool usable) {
    if (online && *online != usable) {
        if (usable)
            send(QStringLiteral("The internet connection just came back."),
                 QStringLiteral("Internet's back."));
        else
            send(QStringLiteral("The internet connection just dropped."), QStringLiteral("Wi-Fi's gone."));
    }
    online = usable;
}

void Sensors::willSleep() {
    sleptAt = now();
}

void Sensors::didWake() {
    const QDateTime t = now();
    const qint64 minutes = std::max<qint64>(0, sleptAt.value_or(t).secsTo(t) / 60);
    sleptAt.reset();
    send("The computer just woke up after being asleep for " + QString::number(minutes) +
             " minutes. They are back.",
         QStringLiteral("Oh. You're back."));
}

void Sensors::mounted(const MountEntry& entry) {
    if (entry.mountPoint.isEmpty() || !isPluggedIn(entry, facilities_.sysRoot)) return;
    const QDateTime t = now();
    if (lastDrive.isValid() && lastDrive.msecsTo(t) <= driveGapMs) return;
    lastDrive = t;
    send("They just plugged in a drive called " + driveName(entry) + ".",
         QStringLiteral("What's that you've plugged in?"));
}

bool Sensors::isPluggedIn(const MountEntry& entry, const QString& sysRoot) {
    const QString& at = entry.mountPoint;
    if (at == QLatin1String("/")) return false;
    // Where desktops mount what the user plugs in; anything else under a system folder is the system's.
    static const QStringList userPlaces = {"/media/", "/run/media/", "/mnt/"};
    static const QStringList systemPlaces = {"/boot", "/efi",  "/usr",  "/var", "/etc",  "/opt",
                                             "/srv",  "/home", "/root", "/tmp", "/proc", "/sys",
                                             "/dev",  "/run",  "/snap", "/nix", "/gnu"};
    const bool userPlace =
        std::any_of(userPlaces.begin(), userPlaces.end(), [&](const QString& p) { return at.startsWith(p); });
    if (!userPlace)
        for (const QString& p : systemPlaces)
            if (at == p || at.startsWith(p + QLatin1Char('/'))) return false;

    const QString name = blockName(entry.source);
    if (name.isEmpty() || name.startsWith(QLatin1String("loop")) || name.startsWith(QLatin1String("zram")) ||
        name.startsWith(QLatin1String("ram")))
        return false;
    const QString device = QFileInfo(sysRoot + "/class/block/" + name).canonicalFilePath();
    if (device.isEmpty()) return false; // its properties cannot be read
    const QString disk = QFileInfo::exists(device + "/partition") ? QFileInfo(device).absolutePath() : device;
    if (readSmall(disk + "/removable") == "1") return true;
    // A disk on an outside bus is external even when its medium is fixed (USB hard disks).
    const QString path = device.mid(sysRoot.size());
    for (const char* bus : {"/usb", "/firewire", "/ieee1394", "/thunderbolt", "/memstick"})
        if (path.contains(QLatin1String(bus))) return true;
    return false;
}

QString Sensors::driveName(const MountEntry& entry, const QString& devRoot) {
    const QString device = QFileInfo(entry.source).canonicalFilePath();
    if (!device.isEmpty()) {
        QDir labels(devRoot + "/disk/by-label");
        for (const QFileInfo& link : labels.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (link.canonicalFilePath() == device) return unescapeLabel(link.fileName());
    }
    const QString folder = QFileInfo(entry.mountPoint).fileName();
    return folder.isEmpty() ? QStringLiteral("something") : folder;
}
