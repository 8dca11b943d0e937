#pragma once

#include <cstddef>
#include <functional>

namespace ostrel {

// Runs `work(begin, end)` over the items [0, count) in pieces of `piece`
// items, on a few threads, the calling one among them, and returns when all
// are done. Pieces go to whichever thread is free, so a busy core slows one
// thread, not the whole. The first exception a piece raises is raised here
// once every thread has stopped; the pieces not yet begun then never run.
// A count of one piece or less runs on the calling thread alone.
void ForEachPiece(std::size_t count, std::size_t piece, const std::function<void(std::size_t begin, std::size_t end)>& work);

} // namespace ostrel
