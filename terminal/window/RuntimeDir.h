// The per-user runtime folder Qt expects: a terminal started as a batch job
// (no login session) has none, and Qt would warn about it on every start.
#pragma once

namespace terminal {

// Sets XDG_RUNTIME_DIR to a private folder under the temporary directory
// when it is not set; call before the first Qt application is made.
void EnsureRuntimeDir();

} // namespace terminal
