#pragma once

#include "services/DriveWatch.h"
#include "services/NetworkWatch.h"
#include "services/PowerSource.h"
#include "services/SleepWatch.h"
#include "services/SoundOutput.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Watches the machine on the pet's behalf: battery and charger, the sound output and whether sound
// plays, the network, sleep and wake, newly mounted drives and the late hour. What it notices becomes
// an event: a situation for the language model and the line he says when the model does not answer.
// The owner calls poll() every 10 s; network, sleep, wake and mounts arrive on their own. Main thread.
class Sensors {
public:
    // Where the readings come from. An absent source reports nothing.
    struct Facilities {
        std::unique_ptr<PowerSource> power;
        std::unique_ptr<SoundOutput> sound;
        std::unique_ptr<NetworkWatch> network;
        std::unique_ptr<SleepWatch> sleep;
        std::unique_ptr<DriveWatch> drives;
        std::function<QDateTime()> clock; // the wall clock, local time; empty: the system's
        QString sysRoot = QStringLiteral("/sys");
    };
    // The real machine: UPower (or the kernel's power-supply folder), the sound server, NetworkManager
    // (or the kernel's routes), the login manager on the system bus and the mount table.
    static Facilities machine();

    explicit Sensors(Facilities facilities);
    ~Sensors();
    Sensors(const Sensors&) = delete;
    Sensors& operator=(const Sensors&) = delete;

    std::function<void(const QString& situation, const QString& fallback)> onEvent;
    std::function<void()> onAudioStart; // once per spell of sound, after 8 s of playing
    bool audioPlaying = false;          // sound has been playing for at least 8 s (as of the last poll)
    std::optional<bool> charging;
    bool warnedLow = false;
    bool warnedCritical = false;
    std::optional<QString> outputName;
    std::optional<bool> online;
    std::optional<QDateTime> audioSince;
    bool announcedAudio = false;
    QDateTime lastLateNag;
    std::optional<QDateTime> sleptAt;
    QDateTime lastDrive;

    // The battery, then the sound output, then the late hour.
    void poll();

    // The handlers the watches call; public so a harness can drive them.
    void network(bool usable);
    void willSleep();
    void didWake();
    void mounted(const MountEntry& entry);

    // Whether a mounted file system is a drive the user plugged in: a removable disk or one on an
    // external bus, never the system's own partitions, loop devices (snaps, disk images) or
    // network and memory file systems. `sysRoot` is where the kernel's device folders live.
    static bool isPluggedIn(const MountEntry& entry, const QString& sysRoot = QStringLiteral("/sys"));
    // The name to say for a drive: its label, else its mount folder's name, else "something".
    static QString driveName(const MountEntry& entry, const QString& devRoot = QStringLiteral("/dev"));

private:
    void battery(const std::optional<BatteryReading>& reading);
    void audio(const std::optional<SinkReading>& reading);
    void lateHour();
    void send(const QString& situation, const QString& fallback);
    QDateTime now() const;

    Facilities facilities_;
};
