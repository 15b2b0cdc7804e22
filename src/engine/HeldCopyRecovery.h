#pragma once

namespace quorvel {

class CatalogueQuery;
class VolumeTable;

// Rows a stopped task left held while their copies moved: each goes back
// when its copy is found, with its recorded size and time, where the rows
// of its path then say it lies (the mirror for the latest, else the versions
// folder of its task); else it is dropped and the file left where it is. A
// row of a disk that is not mounted now stays held. Raises on a failed
// statement; answers how many rows went back and how many were dropped.
struct HeldRecovery {
    int putBack = 0;
    int dropped = 0;
};
HeldRecovery RecoverHeldCopies(CatalogueQuery& query, const VolumeTable& volumes);

} // namespace quorvel
