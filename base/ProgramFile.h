#pragma once

#include <functional>
#include <string>

namespace ostrel {

// Puts the program file `next` in the place of the running program's file
// `executable`, in the same folder, keeping the running program as
// `previous` until the next start removes it. `kept` is called once the
// running program is kept and before the next one takes its place.
//
// On Linux `previous` becomes a second name of the running program and one
// rename replaces `executable`, which never lacks a program. On Windows a
// running program's file can't be replaced, only renamed: it moves to
// `previous`, then `next` moves to `executable` (each rename written
// through); between the two, `executable` names nothing. So the first
// rename waits (a few seconds at most) until no other process holds `next`
// against its renaming, and the second still asks again for a few seconds
// should one take hold of it in between.
//
// On failure `executable` holds the running program again and `previous` is
// gone. Raises EFileError: "Cannot create file "<previous>". <cause>" (Linux)
// or "Cannot rename file "<executable>" to "<previous>". <cause>" (Windows)
// when the running program can't be kept, and "Cannot rename file "<next>"
// to "<executable>". <cause>" when the next one can't take its place.
void PutNextProgramInPlace(const std::string& executable, const std::string& previous, const std::string& next,
                           const std::function<void()>& kept);

} // namespace ostrel
