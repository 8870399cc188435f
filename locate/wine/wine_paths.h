// From a Windows path recorded in a Wine prefix to the Unix file it names.
#pragma once

enum class PrefixPathOutcome {
    Mapped,           // every folder exists; the file itself may not
    NotADrivePath,    // no "X:\" at the start: a relative or network path
    DriveMissing,     // the prefix's dosdevices has no such letter, or it leads nowhere
    FolderMissing,    // a folder on the way does not exist, or is a file
    FolderUnreadable, // a folder on the way cannot be listed or entered
    SymlinkLoop,      // a symbolic link on the way leads back to itself
    TooLong,          // the Unix path would not fit in kTextBufferSize bytes
};

// Maps windowsPath through prefix/dosdevices/<letter>: and, one component at a time, the
// entry of the folder whose name equals it without regard to case (an exact match first).
// "." and ".." are taken as Windows takes them, by the text. unixPath (kTextBufferSize bytes)
// gets the path; when a folder could not be found it gets the part that was found with the
// rest appended as written, and stoppedAt (kTextBufferSize bytes) gets the deepest folder that
// was reached, or the drive's entry in dosdevices. driveLetter, when given, gets the path's
// drive letter as written, or 0 when it names none.
PrefixPathOutcome mapPrefixPath(const char* prefix, const char* windowsPath, char* unixPath,
                                char* stoppedAt, char* driveLetter = nullptr);

// Whether two names are equal without regard to case, as Windows compares file names: ASCII
// and the letters of Latin-1, Latin Extended-A, Greek and Cyrillic, in UTF-8.
bool sameFileName(const char* a, const char* b);
