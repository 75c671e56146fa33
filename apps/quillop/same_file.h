// Whether two paths name one file, as DOS's true names tell: links, "." and ".." resolved.
// Two hard links to one file have different true names and are not caught.
#pragma once

// False also when either path has no true name (its folder does not exist).
bool same_file(const char* first, const char* second);
