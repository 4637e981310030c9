// What the window tests share: a window built with recording seams (error display, file
// choosers, optionally the scripted port), a pseudo-terminal peer playing the controller, and the
// simulator as a child process. UI thread of the test program.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/serial_port.h"
#include "serial/posix_serial_port.h"
#include "tests/support/engine_stand_ins.h"
#include "tests/support/scripted_port.h"
#include "ui/incubator/form1.h"
#include "ui/kit/cp1251_text.h"
#include "ui/kit/error_display.h"
#include "ui/kit/file_dialogs.h"
#include "variant/variant_profile.h"

namespace ovistat::ui::testing {

// Keeps what the default error display would have shown.
class RecordedErrors : public ErrorDisplay {
public:
    explicit RecordedErrors(QStringList& shown) : shown_(shown) {}
    void Show(const QString& text) override { shown_.append(text); }

private:
    QStringList& shown_;
};

// Answers each Choose() with the next queued name, a null QString standing for a cancel;
// `while_open` runs as if events arrived while the dialog was open.
class ScriptedChooser : public FileChooser {
public:
    std::optional<QString> Choose() override {
        ++asked;
        if (while_open) while_open();
        if (answers.empty()) return std::nullopt;
        const QString answer = answers.front();
        answers.pop_front();
        if (answer.isNull()) return std::nullopt;
        return answer;
    }
    std::deque<QString> answers;
    std::function<void()> while_open;
    int asked = 0;
};

// Answers each question of the window with the next queued answer, Yes when none is queued, and
// keeps what was asked.
class ScriptedQuestions : public Questions {
public:
    ScriptedQuestions(QStringList& asked, std::deque<bool>& answers)
        : asked_(asked), answers_(answers) {}
    bool Ask(const QString& text) override {
        asked_.append(text);
        if (answers_.empty()) return true;
        const bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

private:
    QStringList& asked_;
    std::deque<bool>& answers_;
};

// The POSIX port as the programs make it, for the windows that talk to a pseudo-terminal.
inline PortMaker SystemPort() {
    return [](link::PostToUiThread post) {
        return std::make_unique<serial::PosixSerialPort>(std::move(post));
    };
}

// Form1's seams with nothing but the system port: the window as the program builds it.
inline Form1Seams WithSystemPort() {
    Form1Seams seams;
    seams.make_port = SystemPort();
    return seams;
}

// Seams a few window tests set: the answer watch's time-out, the transmission's pause and the
// session's steady clock.
struct RigTiming {
    std::chrono::milliseconds answer_timeout{5000};
    // How long the window waits for each pause of the write; empty: as long as asked.
    std::function<std::chrono::milliseconds(std::chrono::milliseconds)> pause;
    std::function<std::int64_t()> steady_ms = {};  // the session's clock; empty: the system's
};

struct WindowRig {
    explicit WindowRig(const variant::VariantProfile& profile,
                       std::unique_ptr<link::SerialPort> port = nullptr, RigTiming timing = {}) {
        auto save = std::make_unique<ScriptedChooser>();
        auto open = std::make_unique<ScriptedChooser>();
        save_dialog = save.get();
        open_dialog = open.get();
        Form1Seams seams;
        seams.port = std::move(port);
        seams.make_port = SystemPort();
        seams.errors = std::make_unique<RecordedErrors>(errors);
        seams.save_dialog = std::move(save);
        seams.open_dialog = std::move(open);
        seams.decimal_separator = ',';
        seams.questions = std::make_unique<ScriptedQuestions>(questions, answers);
        seams.answer_timeout = timing.answer_timeout;
        seams.pause = std::move(timing.pause);
        seams.steady_ms = std::move(timing.steady_ms);
        window = std::make_unique<Form1>(profile, std::move(seams));
        hears_engine = window->Session().AttachEngineListener(events);
    }
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    template <class T = QWidget>
    T* Find(const char* name) const {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) qFatal("no control %s", name);
        return found;
    }
    // The window's button with this caption, as the operator finds it.
    QPushButton* Button(std::string_view caption) const {
        const QString wanted =
            QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == wanted) return button;
        }
        qFatal("no button %s", qPrintable(wanted));
    }
    QCheckBox* CheckBox(int number) const {
        return Find<QCheckBox>(("CheckBox" + std::to_string(number)).c_str());
    }
    QString Label() const { return Find<QLabel>("Label1")->text(); }
    void Click(std::string_view caption) const {
        QTest::mouseClick(Button(caption), Qt::LeftButton);
    }
    void ConnectTo(const QString& port) const {
        auto* combo = Find<QComboBox>("ComboBox1");
        combo->setEditText(port);
        Click("Connect");
    }
    QString CellText(int col, int row) const { return FromCp1251(window->Grid().Cell(col, row)); }
    // The ten controls of the two states, ComboBox1 first: which are enabled.
    QString EnabledPattern() const {
        QString pattern = Find<QComboBox>("ComboBox1")->isEnabled() ? "1" : "0";
        for (int b = 1; b <= 9; ++b)
            pattern +=
                Find<QPushButton>(("Button" + std::to_string(b)).c_str())->isEnabled() ? "1" : "0";
        return pattern;
    }

    QStringList errors;
    QStringList questions;     // asked before writes
    std::deque<bool> answers;  // to them; Yes once these run out
    // What the engine told; declared before the window, which holds it as a listener.
    link::testing::RecordingEvents events;
    ScriptedChooser* save_dialog = nullptr;
    ScriptedChooser* open_dialog = nullptr;
    std::unique_ptr<Form1> window;
    session::Attachment hears_engine;
};

inline constexpr char kDisconnectedPattern[] = "1100000000";
inline constexpr char kConnectedPattern[] = "0011111111";

// The controller's side of a pseudo-terminal. The slave stays open here too, so the master sees
// no hang-up between the window's opening and closing of the slave.
class PtyPeer {
public:
    PtyPeer() {
        char name[128] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) qFatal("openpty failed");
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = QString::fromLocal8Bit(name);
    }
    ~PtyPeer() {
        HangUp();
        if (slave_ >= 0) close(slave_);
    }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const QString& Path() const { return path_; }
    void Write(std::string_view bytes) const {
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            qFatal("pty write failed");
    }
    // What the program sent within `wait`, while the window's events run.
    std::string ReadFor(std::chrono::milliseconds wait) const {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            QTest::qWait(10);
            char buffer[256];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Like a pulled cable.
    void HangUp() {
        if (slave_ >= 0) {
            close(slave_);
            slave_ = -1;
        }
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

// ovistat-sim on a pseudo-terminal of its own; its path comes from the build.
class Simulator {
public:
    explicit Simulator(const QStringList& args = {}) {
        const QByteArray program = qgetenv("OVISTAT_SIM");
        if (program.isEmpty()) qFatal("OVISTAT_SIM is not set");
        process_.setProgram(QString::fromLocal8Bit(program));
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(5000)) qFatal("ovistat-sim did not start");
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(5000)) qFatal("ovistat-sim printed no port");
        }
        const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
        if (!line.startsWith("port: ")) qFatal("unexpected first line from ovistat-sim");
        port_ = line.mid(6);
    }
    ~Simulator() {
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(3000);
    }
    const QString& Port() const { return port_; }

private:
    QProcess process_;
    QString port_;
};

// Code page 1251 bytes of a UTF-8 literal, by Qt's converter; the grid's fixed texts come from the
// core's own table, so the two check each other.
inline std::string Cp1251(const char* utf8) {
    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
    return bytes.toStdString();
}

// A live message of the program's field count; `base` moves every value.
inline std::string LiveMessage(bool compact, int base) {
    std::string message = "G\r\n";
    const int fields = compact ? 7 : 12;
    for (int f = 0; f < fields; ++f) {
        const int value = f < 6 ? 2400 + base + 7 * f : f == 6 ? 40 + base % 50 : base % 9 + f;
        message += std::to_string(value) + "\r\n";
    }
    return message;
}

// The lines of a status box's document, as its blocks hold them.
inline QStringList Blocks(const QTextDocument& document) {
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines.append(block.text());
    return lines;
}

}  // namespace ovistat::ui::testing
