// Every operator-visible text of MQTT publishing and the hatchery view's connection. Pure
// functions, any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "publish/broker_settings.h"
#include "publish/incubator_name.h"

namespace ovistat::publish {

// Why a name was refused, for the status bar and the command line.
inline std::string NameFaultText(NameFault fault) {
    // With no default branch, a compiler can warn when a new NameFault has no text here. A sound
    // name gives empty text, so the result can also be tested for emptiness.
    switch (fault) {
        case NameFault::kNone:
            return {};
        case NameFault::kEmpty:
            return "назва інкубатора порожня";
        case NameFault::kTooLong:
            // The limit is spelled out in the text and counted in bytes: a Cyrillic letter takes
            // two in UTF-8, so 64 bytes hold 32 of them.
            return "назва інкубатора довша за 64 байти";
        case NameFault::kNotUtf8:
            return "назва інкубатора не є правильним текстом UTF-8";
        case NameFault::kControl:
            return "назва інкубатора містить керівний символ";
        case NameFault::kInvisible:
            return "назва інкубатора містить невидимий символ або символ зміни напрямку письма";
        case NameFault::kTopicChar:
            return "назва інкубатора містить / + або #";
        case NameFault::kOuterSpace:
            return "назва інкубатора починається або закінчується пропуском";
    }
    return {};
}
inline std::string BrokerAddress(const BrokerSettings& s) {
    return s.host + ":" + std::to_string(s.port);
}

// Where the broker's connection is set, for the advice the lines end with.
inline constexpr std::string_view kWhereSet = "на сторінці «Публікація» налаштувань";

// A saved port that is no port: the file, the key and the value as they stand there.
inline std::string BadPortSettingText(const std::string& file, const std::string& value) {
    // The value comes as text, not as a number, because what stands in the file may be no number
    // at all: "18x3" is shown just so.
    return "у файлі «" + file + "» значення port=" + value +
           " не є номером порту (ціле число від 1 до 65535); виправте його " +
           std::string(kWhereSet);
}

// The status line for `state`; `retry` is when the next attempt comes (for the failed states),
// `code` the broker's refusal code.
inline std::string LinkStatusText(LinkState state, const BrokerSettings& s,
                                  std::chrono::milliseconds retry = {}, int code = 0) {
    const std::string broker = "MQTT-брокер " + BrokerAddress(s);
    // Whole seconds, rounded up: a wait of 1 to 1000 ms reads as 1 and 1500 ms as 2, where plain
    // division would announce 0 for less than a second. The default of zero does read as 0, so a
    // caller showing a failed state has to pass the real wait.
    const std::string again =
        ", повторна спроба через " + std::to_string((retry.count() + 999) / 1000) + " с";
    const std::string where(kWhereSet);
    switch (state) {
        case LinkState::kOff:
            return "MQTT: публікацію вимкнено";
        case LinkState::kConnecting:
            return "MQTT: з'єднання з " + BrokerAddress(s) + "…";
        case LinkState::kConnected:
            return "MQTT: з'єднано з " + BrokerAddress(s);
        case LinkState::kBrokerDown:
            return broker + " недоступний: ніщо не відповідає на цьому вузлі й порту; перевірте, " +
                   "чи брокер запущено, і вузол із портом " + where + again;
        case LinkState::kConnectionLost:
            return "MQTT: з'єднання з " + BrokerAddress(s) + " втрачено" + again;
        case LinkState::kRefused:
            // The only state that shows `code`; missing and wrong credentials have their own
            // states below, with advice instead of a number.
            return broker + " відмовив у з'єднанні (код " + std::to_string(code) + ")" + again;
        case LinkState::kNotAuthorised:
            return broker + " вимагає ім'я користувача та пароль; вкажіть їх " + where + again;
        case LinkState::kWrongPassword:
            return broker + " відхилив ім'я користувача або пароль; перевірте їх " + where + again;
        case LinkState::kTlsRefused:
            return broker +
                   ": TLS-з'єднання відхилено (сертифікат брокера не підтверджено центром "
                   "сертифікації з файлу «" +
                   s.ca_file + "»); вкажіть файл того центру, яким підписано сертифікат брокера, " +
                   where + again;
        // The mirror of kNoMqttAnswer: here TLS is on and the port seems to speak plain MQTT,
        // there TLS is off and the port seems to expect it. Both texts say "мабуть", since the
        // broker's behaviour hints at the cause but does not prove it.
        case LinkState::kNotTls:
            return broker +
                   " не відповідає як TLS-сервер: мабуть, на цьому порту MQTT без TLS; вимкніть "
                   "TLS або вкажіть порт TLS брокера (зазвичай 8883) " +
                   where + again;
        case LinkState::kNoMqttAnswer:
            return broker +
                   " закрив з'єднання, не відповівши по MQTT: мабуть, цей порт чекає TLS; "
                   "увімкніть TLS і вкажіть файл центру сертифікації або вкажіть порт без TLS "
                   "(зазвичай 1883) " +
                   where + again;
        case LinkState::kCaFileUnreadable:
            return "MQTT: не вдається прочитати файл центру сертифікації «" + s.ca_file +
                   "»; перевірте шлях до нього " + where + again;
        case LinkState::kCaFileIsFolder:
            return "MQTT: «" + s.ca_file +
                   "» — тека, а не файл центру сертифікації; вкажіть файл сертифіката (PEM) " +
                   where + again;
        case LinkState::kCaFileNotCertificate:
            return "MQTT: файл «" + s.ca_file +
                   "» не містить сертифіката (PEM, «-----BEGIN CERTIFICATE-----»); вкажіть файл "
                   "центру сертифікації брокера " +
                   where + again;
        case LinkState::kHostNotFound:
            return "MQTT: вузол «" + s.host + "» не знайдено; перевірте назву вузла брокера " +
                   where + " або в --broker" + again;
        case LinkState::kBadSetting:
            // No retry is announced, since the connection was not begun. A port fault takes
            // precedence and is shown as it stands; when it is empty, the missing host is named as
            // the cause, so this state fits these two cases only.
            return "MQTT: з'єднання не розпочато: " +
                   (s.port_fault.empty() ? "вузол брокера не вказано; вкажіть його " + where +
                                               " або параметром --broker ВУЗОЛ:ПОРТ"
                                         : s.port_fault);
        case LinkState::kBadName:
            // The fault is worked out again from s.name, so `s` must hold the refused name, as the
            // settings passed by Publisher::Status do. With a sound name the line would end after
            // the colon.
            return "MQTT: публікацію не розпочато: " + NameFaultText(CheckIncubatorName(s.name));
    }
    // Reached only by a value outside the enumerators.
    return {};
}

}  // namespace ovistat::publish

namespace ovistat::publish {

inline constexpr std::string_view kBadBrokerArgument =
    "--broker: очікується ВУЗОЛ:ПОРТ (наприклад 127.0.0.1:1883)";
// Begins with a colon, so the option's name goes directly in front: "--broker: бракує значення".
inline constexpr std::string_view kMissingArgumentValue = ": бракує значення";

}  // namespace ovistat::publish
