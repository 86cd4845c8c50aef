#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class Defaults;

// Every sound effect is synthesized from a small fixed table of recipes; no audio file ships. Callers ask
// for an effect by name; the first request renders it into an in-memory WAV, later ones reuse the bytes.
// At most six effects sound at once, and a request beyond that is dropped rather than queued.
// Main thread only, except render() and names(), which touch no instance and may run anywhere.
class Sound {
public:
    enum class Wave { square, triangle, sine, noise };

    // One tone (or burst of noise): frequency swept linearly from `from` to `to` Hz over `seconds`, at
    // peak gain `volume`. Noise ignores both frequencies.
    struct Note {
        Wave wave;
        double from;
        double to;
        double seconds;
        double volume;
    };

    // Whatever sounds an effect: made from WAV bytes, it takes a gain of 0 to 1, starts, and says whether
    // it is still sounding.
    class Player {
    public:
        virtual ~Player() = default;
        virtual void setVolume(float volume) = 0;
        virtual void start() = 0;
        virtual bool isPlaying() const = 0;
    };
    // Answers nothing for bytes it can't play (or when there is nothing to play them on).
    using PlayerMaker = std::function<std::unique_ptr<Player>(const QByteArray& wav)>;

    static constexpr int sampleRate = 22050;
    static constexpr int maxPlaying = 6;

    // The process-wide player, made on first use from the user's settings and kept until exit.
    static Sound& shared();

    // Told every requested name, before anything else happens to the request; empty at start.
    static std::function<void(const QString& name)> onPlay;

    // The recipe names in table order.
    static QStringList names();
    // A complete 16-bit mono WAV file of the recipe; empty for a name not in the table. Noise comes from
    // an unseeded source, so recipes with noise differ from one render to the next.
    static QByteArray render(const QString& name);

    // Reads "sounds" (a flag, else on) and "volume" (a number, else 0.6) once; never reads them again.
    explicit Sound(const Defaults& settings);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Plays the named effect at `volume`; see the class note for what is dropped.
    void play(const QString& name);

    bool enabled = true;
    double volume = 0.6;
    // Makes the players; the system audio output unless replaced.
    PlayerMaker makePlayer;

    // The cache of rendered files, one per known name played so far.
    const QHash<QString, QByteArray>& rendered() const { return rendered_; }
    // Players started and not yet found finished, oldest first.
    int playingCount() const { return int(playing_.size()); }

    // The system audio output: a player for well-formed PCM WAV bytes when an output device exists.
    static std::unique_ptr<Player> systemPlayer(const QByteArray& wav);

private:
    QHash<QString, QByteArray> rendered_;
    std::vector<std::unique_ptr<Player>> playing_;
};
