#pragma once
// The temporary copies a Lumbra that was killed or crashed left behind: they carry its process
// id in their names (see TempCopyFileName), and nobody else would ever delete them.
#include <QString>

#include <string>
#include <vector>

// The process ids a file name of the copy form may carry, one for each way of reading it (a copy
// without a type may look like one with a type); none for a name of another form.
std::vector<int> CopyOwnerCandidates(const QString& fileName);

// Deletes the regular files of the copy form in tempDir that belong to this user and whose
// process is gone, or whose id has since been given to a process that started after the file was
// last written. A file whose id is a process older than the file may be that process's copy in
// the making, and stays; so does every file of another form or another user. Returns how many
// were deleted.
int DeleteLeftCopies(const std::string& tempDir);
