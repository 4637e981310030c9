/*
 * Synthesises a short tone pattern as WAV bytes in memory and plays it on endless repeat, or beeps
 * on a timer instead. The first Start runs Prepare, which writes the bytes to a temporary file and
 * hands it to a QSoundEffect; from then on effect_ being null or not decides which way sounds.
 * FallBackToBeep clears that pointer and sets up the timer, so the switch is one way and can
 * happen in the middle of an alarm. playing_ holds what the caller asked for and tells the
 * fallback whether to sound at once.
 */
#include "ui/kit/alarm_sound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <cmath>

namespace ovistat::ui {
namespace {

constexpr int kRate = 22050;
constexpr int kRepeatMs = 1500;

void AppendLe16(QByteArray& bytes, quint16 value) {
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

void AppendLe32(QByteArray& bytes, quint32 value) {
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

}  // namespace

QByteArray AlarmToneWav() {
    // 880 Hz for 150 ms, 100 ms quiet, 880 Hz again, then quiet to the end of the period; each
    // tone fades in and out over 5 ms so it does not click.
    const int total = kRate * kRepeatMs / 1000;
    QByteArray samples;
    samples.reserve(total * 2);
    const auto tone_at = [](int i) {
        const int ms = i * 1000 / kRate;
        return (ms < 150) || (ms >= 250 && ms < 400);
    };
    const int fade = kRate * 5 / 1000;
    for (int i = 0; i < total; ++i) {
        double value = 0.0;
        if (tone_at(i)) {
            // The truncated bounds stay in step with tone_at, so the envelope never goes negative:
            // the second tone has start 5512 and end 8819 while tone_at passes samples 5513 to
            // 8819, which takes it from 1/110 up to 1 and back to exactly 0.
            const int start = i * 1000 / kRate < 150 ? 0 : kRate * 250 / 1000;
            const int end = start + kRate * 150 / 1000;
            const double envelope =
                std::min({1.0, double(i - start) / fade, double(end - i) / fade});
            value = 0.5 * envelope * std::sin(2.0 * M_PI * 880.0 * i / kRate);
        }
        AppendLe16(samples, static_cast<quint16>(static_cast<qint16>(value * 32767.0)));
    }
    QByteArray wav("RIFF");
    // Counts everything after this field: 4 bytes of WAVE, 24 of format chunk, 8 of data header
    // and 66150 of samples, 66186 in all.
    AppendLe32(wav, static_cast<quint32>(36 + samples.size()));
    wav.append("WAVEfmt ");
    AppendLe32(wav, 16);     // format chunk size
    AppendLe16(wav, 1);      // PCM
    AppendLe16(wav, 1);      // mono
    AppendLe32(wav, kRate);  // samples per second
    AppendLe32(wav, kRate * 2);
    AppendLe16(wav, 2);   // bytes per frame
    AppendLe16(wav, 16);  // bits per sample
    wav.append("data");
    AppendLe32(wav, static_cast<quint32>(samples.size()));
    wav.append(samples);
    return wav;
}

RepeatingAlarmSound::RepeatingAlarmSound(QObject* parent) : QObject(parent) {}

RepeatingAlarmSound::~RepeatingAlarmSound() = default;

bool RepeatingAlarmSound::HasDevice() const {
    // Once prepared, a sound effect that failed counts as no device too.
    if (prepared_) return effect_ != nullptr;
    return !QMediaDevices::audioOutputs().isEmpty();
}

void RepeatingAlarmSound::Prepare() {
    // Set before anything can fail, so preparation is tried once and a later Start goes straight
    // to what it left.
    prepared_ = true;
    if (QMediaDevices::audioOutputs().isEmpty()) return FallBackToBeep();
    folder_ = std::make_unique<QTemporaryDir>();
    const QString path = folder_->filePath(QStringLiteral("alarm.wav"));
    QFile file(path);
    if (!folder_->isValid() || !file.open(QIODevice::WriteOnly) || file.write(AlarmToneWav()) < 0) {
        return FallBackToBeep();
    }
    file.close();
    effect_ = new QSoundEffect(this);
    effect_->setLoopCount(QSoundEffect::Infinite);
    // Connected before setSource, so an error raised while loading is heard too.
    connect(effect_, &QSoundEffect::statusChanged, this, [this] {
        if (effect_->status() == QSoundEffect::Error) FallBackToBeep();
    });
    effect_->setSource(QUrl::fromLocalFile(path));
}

void RepeatingAlarmSound::FallBackToBeep() {
    if (effect_ != nullptr) {
        effect_->stop();
        // This may run inside the effect's own statusChanged, where a direct delete would destroy
        // the sender in the middle of its signal.
        effect_->deleteLater();
        effect_ = nullptr;
    }
    if (beep_ == nullptr) {
        beep_ = new QTimer(this);
        beep_->setInterval(kRepeatMs);
        connect(beep_, &QTimer::timeout, this, [] { QApplication::beep(); });
    }
    if (playing_ && !beep_->isActive()) {
        QApplication::beep();
        beep_->start();
    }
}

void RepeatingAlarmSound::Start() {
    if (playing_) return;
    playing_ = true;
    if (!prepared_) Prepare();
    if (effect_ != nullptr) {
        effect_->play();
    } else if (beep_ != nullptr) {
        QApplication::beep();
        beep_->start();
    }
}

void RepeatingAlarmSound::Stop() {
    if (!playing_) return;
    playing_ = false;
    if (effect_ != nullptr) effect_->stop();
    if (beep_ != nullptr) beep_->stop();
}

}  // namespace ovistat::ui
