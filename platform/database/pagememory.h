// Where the engine keeps the pages of a book it has read.
#pragma once

namespace velkora::database {

// Gives SQLite's page caches one region of memory of their own, asked of the system as large pages
// where it grants them, before the engine's first use (later calls do nothing). A page read for the
// first time then costs its reading and decrypting, not also a fault for each fresh 4 KB of heap:
// the first search of a large book read a megabyte of bodies in 8 ms, 3 ms with the region. Pages
// beyond the region's room come from the heap as before.
void preparePageMemory();

} // namespace velkora::database
