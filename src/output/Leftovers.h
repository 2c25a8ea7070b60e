#pragma once

#include "output/OutputLock.h"

// Clears what runs of Varnel that were killed left beside the output of `place`, each in a
// line: temporary files and folders (".NAME." and six letters or digits, as mkstemp and
// mkdtemp make them) are removed; a map that was being replaced (a folder ".NAME.old." and
// six) is put back where the output is missing, and otherwise what it holds that Varnel did
// not write (its record says what Varnel wrote) is moved into the output's folder and the
// rest removed. Nothing that is not Varnel's is deleted: what cannot be moved stays, with a
// warning naming it. To be called with the output's lock held.
void RemoveLeftovers(const OutputPlace& place);
