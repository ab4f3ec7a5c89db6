// quorvel-cli pack: a board's flash image built into a file, no port.
#pragma once

struct CliRequest;

// Builds the image of the request's entries and its flash size and writes
// it to its output file; the exit status. The file is replaced only by a
// complete image: a failed run leaves an existing one as it was.
int runPack(const CliRequest &request);
