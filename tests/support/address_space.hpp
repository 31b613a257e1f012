// Caps the address space of the calling process, so that a large request to
// the platform allocator is refused instead of granted by overcommit.
#pragma once

namespace test_support {

// Leaves the process `headroom_bytes` of address space beyond what it maps
// now, by lowering the soft limit. The cap is relative, so it also works
// under a sanitizer runtime that maps terabytes of shadow memory. False when
// the limit could not be set. Linking this also makes a request the
// address sanitizer's allocator cannot grant come back as null, as from the
// platform allocator, instead of ending the process with a report.
bool limit_address_space(unsigned long long headroom_bytes);

// Raises the soft limit back to what it was before limit_address_space.
void restore_address_space();

}  // namespace test_support
