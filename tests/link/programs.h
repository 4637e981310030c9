// What the two programs' dialogues differ in, as the engine tables see them: one row per program,
// so a case written once runs for both with its differences taken from here. Constant data and a
// fixture base; each test file instantiates its own suites over kPrograms.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/protocol_profile.h"

namespace ovistat::link::testing {

struct Program {
    const char* name;
    const ProtocolProfile& profile;
    std::string greeting;   // what Connect writes
    bool discards;          // the commands empty both queues first
    std::string letters;    // the message letters
    int last_read_row;      // rows 1 to this show the groups read
    std::string turn_of_2;  // what a turn code "02" shows
    // A live message: its fields, and the status lines they give (UTF-8, point separator).
    std::vector<std::string> fields;
    std::vector<std::string> lines;
};

inline const Program kMainProgram{
    "Main",
    MainProtocol(),
    "K",
    true,
    "REGSO",
    30,
    "90",
    {"2537", "2541", "2500", "2490", "2495", "2539", "55", "7", "30", "12", "3", "0"},
    {"Середнє (Т1 Т2)=25.39  T1=25.37  T2=25.41", "Середнє (Т3 Т4)=24.95  T3=25  T4=24.9",
     "Вологість %=55  d(T1 T2)=0.04  d(T3 T4)=0.10", "Час роботи  3:12:30:7"},
};

inline const Program kCompactProgram{
    "Compact",
    CompactProtocol(),
    "",
    false,
    "RGS",
    29,
    "180",
    {"1234", "1250", "2450", "2400", "2500", "1242", "55"},
    {"T1=12.34  T3=24          Вологість %=55", "T2=12.5  T4=25",
     "Середнє (Т1 Т2)=12.42  Середнє (Т3 Т4)=24.5"},
};

inline const Program* const kPrograms[] = {&kMainProgram, &kCompactProgram};

// A case of an engine table, run once per program.
class EachProgram : public ::testing::TestWithParam<const Program*> {
protected:
    const Program& program() const { return *GetParam(); }
};

inline std::string ProgramName(const ::testing::TestParamInfo<const Program*>& info) {
    return info.param->name;
}

}  // namespace ovistat::link::testing
