// Marks the library's C++ entries that a host reaches by their decorated
// names (the stages, the array and LU functions and the solver's globals).
// Everything else is built hidden; the link's version script
// (exports.map) keeps the dynamic symbol table to these and the public C
// entries.
#pragma once

#define SCORE_LAMBDA_STAGE __attribute__((visibility("default")))
