// The simulator's end of the line: a pseudo-terminal pair whose slave the program opens as its
// serial port, and the optional symlink that gives the slave a stable name. Used on the
// simulator's one thread; owned by main() for the whole run.
#pragma once

#include <string>

namespace ovistat::sim {

class PseudoTerminal {
public:
    // Throws std::system_error when the system has no terminal to give.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Non-blocking; -1 after HangUp() or CloseMaster().
    int master() const { return master_; }
    const std::string& slave_path() const { return slave_path_; }
    // Our own descriptor on the slave (raw); -1 after HangUp().
    int slave() const { return keeper_; }

    // Closes both our ends, so the program's open slave sees the hang-up of a pulled cable.
    void HangUp();
    // Closes the master alone; our slave descriptor stays open.
    void CloseMaster();

private:
    int master_ = -1;
    // Our own descriptor on the slave: while it is open the master never reads a hang-up, however
    // often the program closes and reopens the port, and the raw settings made on it stay.
    int keeper_ = -1;
    std::string slave_path_;
};

// A symbolic link at `path` to `target` for as long as the object lives. An existing symbolic
// link at `path` is replaced; any other file there is never touched (the constructor throws).
class TerminalLink {
public:
    TerminalLink(std::string path, std::string target);
    ~TerminalLink();
    TerminalLink(const TerminalLink&) = delete;
    TerminalLink& operator=(const TerminalLink&) = delete;

    // Removes the link now, if it still points where we made it point.
    void Remove();

private:
    std::string path_;
    std::string target_;
};

}  // namespace ovistat::sim
