#pragma once

#include <string>
#include <vector>

namespace capture {

// The libbiosig child's executable, which alone links libbiosig and its libraries.
inline constexpr const char* kBiosigProgramName = "heart-monitor-biosig";

// Where the child is looked for, given the running program's own file, best first: beside
// it (a build folder), then where an installation puts it, the package's folder under
// libexec, reached from the program's own folder (bin) so that any prefix works.
std::vector<std::string> biosigChildPlaces(const std::string& executable);

// The first of biosigChildPlaces() that is an executable file; when none is, the
// installed place, so that reading a record says which program is missing; "" for an
// executable that is no absolute path.
std::string findBiosigChild(const std::string& executable);

// The running program's own file ("/proc/self/exe" resolved), or "" when unknown.
std::string runningExecutable();

} // namespace capture
