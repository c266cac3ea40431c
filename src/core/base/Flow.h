#pragma once

namespace vorlix {

// What a reader does after handing something on or passing a check point:
// go on, pass over the rest of the file being read (its text budget is
// spent), or end the whole run (the user cancelled). A stop travels back as
// this value, through every decoder and thread, never as an exception.
// Ordered by how much it ends.
enum class Flow { Continue, EndFile, EndRun };

// The one of two that ends more.
constexpr Flow Further(Flow a, Flow b)
{
    return a < b ? b : a;
}

} // namespace vorlix
