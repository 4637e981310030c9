// The operator's texts of the serial port: every message a SerialError can carry, in UTF-8 and in
// Russian like the rest of the port's messages. Constants only, usable from any thread; the port
// implementations and their tests own their use.
#pragma once

namespace ovistat::link::texts {

// The texts the serial component has always shown; they bind wherever the same situation arises.
inline constexpr char kNoSuchPort[] = "Попытка открыть несуществующий COM-порт";
inline constexpr char kPortBusy[] = "Порт занят другой программой";
// Queue sizes cannot be asked of a POSIX driver; kept for a port that can ask them.
inline constexpr char kSetupCommFailed[] = "Ошибка функции SetupComm";
inline constexpr char kSetCommStateFailed[] = "Ошибка функции SetCommState";
inline constexpr char kSetCommTimeoutsFailed[] = "Ошибка функции SetCommTimeouts";
inline constexpr char kPurgeCommFailed[] = "Ошибка функции PurgeComm";
inline constexpr char kWriteFailed[] = "Ошибка записи в порт";
inline constexpr char kReadFailed[] = "Ошибка чтения из порта";
inline constexpr char kEscapeCommFunctionFailed[] = "Ошибка функции EscapeCommFunction";
inline constexpr char kClearCommErrorFailed[] = "Ошибка функции ClearCommError";
inline constexpr char kPropertyWhileOpen[] = "Нельзя менять свойство, пока порт открыт";
inline constexpr char kPortListFailed[] = "Ошибка обращения к системному реестру";

// Situations that only our own port meets.
inline constexpr char kNoAccess[] = "Нет доступа к COM-порту";
inline constexpr char kOpenFailed[] = "Ошибка открытия COM-порта";
inline constexpr char kWatchFailed[] = "Ошибка запуска наблюдения за COM-портом";
inline constexpr char kDeviceLost[] = "Устройство COM-порта отключено";

// A line on a device server on the network (these are new, so in the operator's Ukrainian).
inline constexpr char kBadNetworkName[] =
    "Неправильна назва мережевого порту (потрібно tcp://ВУЗОЛ:ПОРТ або rfc2217://ВУЗОЛ:ПОРТ)";
inline constexpr char kHostNotFound[] = "Мережевий порт: вузол не знайдено";
inline constexpr char kConnectionRefused[] = "Мережевий порт: сервер відмовив у з'єднанні";
inline constexpr char kNoAnswer[] = "Мережевий порт: сервер не відповідає";
inline constexpr char kServerRefusedSettings[] =
    "Мережевий порт: сервер не встановив 9600 8N1 на лінії";

}  // namespace ovistat::link::texts
