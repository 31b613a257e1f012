// Caps the address space of the calling process, so that a large request to
// the platform allocator is refused instead of granted by overcommit.
#pragma once

namespace hardening {

// Leaves the process `headroom_bytes` of address space beyond what it maps
// now, by lowering the soft limit. False when the limit could not be set.
bool limit_address_space(unsigned long long headroom_bytes);

// Raises the soft limit back to what it was before limit_address_space.
void restore_address_space();

}  // namespace hardening
