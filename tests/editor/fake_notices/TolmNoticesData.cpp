/*
 * Resource lookup driven by the fakenotices variables: getNamedResource records the name it was
 * asked for and returns the current data and size, and only the single listed name has an original
 * filename.
 */
#include "TolmNoticesData.h"

#include <cstring>

namespace TolmNoticesData
{
const char* namedResourceList[] = {"THIRDPARTYNOTICES_txt"};
const char* originalFilenames[] = {"THIRD-PARTY-NOTICES.txt"};

const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)
{
    fakenotices::askedFor = resourceNameUTF8;
    // A null data pointer always reports a size of 0, whatever fakenotices::size holds.
    dataSizeInBytes = fakenotices::data != nullptr ? fakenotices::size : 0;
    return fakenotices::data;
}

const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8)
{
    return std::strcmp (resourceNameUTF8, namedResourceList[0]) == 0 ? originalFilenames[0] : nullptr;
}
} // namespace TolmNoticesData
