// The alarm's sound: repeats until stopped, so an operator who walks back in hears that something
// waits for them. The window (and the hatchery view) start it while an alarm is unacknowledged
// and stop it once all are acknowledged or gone. UI thread; owned by whoever drives it.
#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <memory>

class QSoundEffect;
class QTimer;

namespace ovistat::ui {

class AlarmSound {
public:
    virtual ~AlarmSound() = default;
    // Both are idempotent: Start on a playing sound and Stop on a silent one do nothing.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Playing() const = 0;
    // False when there is no audio output to play on.
    virtual bool HasDevice() const { return true; }
};

// Two short tones and a pause, as a 16-bit mono WAV file's bytes (about 1.5 s, looped).
QByteArray AlarmToneWav();

// Plays AlarmToneWav() in a loop through Qt Multimedia. Where there is no audio output, or the
// sound cannot be played, it falls back to the system beep every 1.5 s. The sound device is
// opened only at the first Start.
class RepeatingAlarmSound : public QObject, public AlarmSound {
    Q_OBJECT
public:
    explicit RepeatingAlarmSound(QObject* parent = nullptr);
    ~RepeatingAlarmSound() override;

    void Start() override;
    void Stop() override;
    bool Playing() const override { return playing_; }
    bool HasDevice() const override;

private:
    void Prepare();
    void FallBackToBeep();

    bool playing_ = false;
    bool prepared_ = false;
    std::unique_ptr<QTemporaryDir> folder_;
    QSoundEffect* effect_ = nullptr;
    QTimer* beep_ = nullptr;
};

}  // namespace ovistat::ui
