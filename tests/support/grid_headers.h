// The schedule grid's column headers as the operator reads them, in UTF-8, spelt out here apart
// from the program's own texts so that a wrong one there is caught. Test-only constants; no
// thread or owner to speak of.
#pragma once

namespace ovistat::test_support {

inline constexpr const char* kGridHeaders[7] = {"День",
                                                "Температура",
                                                "Вологість %",
                                                "Поворот ",
                                                "Період повороту год",
                                                "Тривалість провітрювання хв",
                                                "Температура провітрювання"};

}  // namespace ovistat::test_support
