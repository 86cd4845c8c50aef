#pragma once

class DataLock;

// The stored files at the start of a normal run.
namespace DataFolder {

// Takes the data folder for this run. False, having said so on standard output, when another copy
// holds it (another session, or another machine on a shared home). With the folder held, whatever
// saves cut short by a kill left beside the stored files is cleared away; and when there is nowhere to
// keep anything, the user is told once on screen as well as on standard error.
bool claim(DataLock& lock);

} // namespace DataFolder
