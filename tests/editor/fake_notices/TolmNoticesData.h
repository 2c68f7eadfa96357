#pragma once

// Stands in for the generated notices resource, with the same declarations,
// so that a test can take the notices away or rename them.
namespace TolmNoticesData
{
const int namedResourceListSize = 1;
extern const char* namedResourceList[];
extern const char* originalFilenames[];
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
} // namespace TolmNoticesData

namespace fakenotices
{
/** What getNamedResource returns, and the name it was last asked for. */
inline const char* data = nullptr;
inline int size = 0;
inline const char* askedFor = nullptr;
} // namespace fakenotices
