/*
 * Runs the updater's HTTP GET requests, keeps a per-user download folder and checks installer
 * files by size and SHA-256. A Connection holds one WebInputStream at a time: open builds and
 * connects it, then get reads the reply into memory or download streams it into a file, and each
 * drops the stream when done. cancel may come from another thread, and its flag is sticky, so
 * every later open on that connection fails as cancelled.
 */
#include "update/Connection.h"

#include <juce_cryptography/juce_cryptography.h>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tollmere::update
{

namespace
{
    constexpr int kConnectTimeoutMs = 20000;
    constexpr int kListReadBytes = 16384;
    constexpr int kDownloadReadBytes = 65536;
    constexpr int kFileBufferBytes = 16384;
    constexpr int kHashReadBytes = 65536;

    const char* const kNoAnswer = "no answer from the update server (are you online?)";
    const char* const kCancelled = "cancelled";
}

//==============================================================================
Connection::~Connection()
{
    dropStream();
}

void Connection::dropStream()
{
    const juce::ScopedLock sl (lock);
    stream.reset();
}

void Connection::cancel()
{
    // The flag is set before the lock is taken. Either open's check under the lock sees it and
    // cancels the new stream, or this waits for open to release the lock and then finds the stream
    // to cancel.
    cancelled = true;

    const juce::ScopedLock sl (lock);

    if (stream != nullptr)
        stream->cancel();
}

bool Connection::open (const juce::String& address, const juce::String& headers, Got& got)
{
    if (cancelled)
    {
        got.error = kCancelled;
        return false;
    }

    {
        const juce::ScopedLock sl (lock);

        // Parsing the address would drop "?…" and "#…": the request goes to
        // exactly the address that passed the rule.
        stream = std::make_unique<juce::WebInputStream> (juce::URL::createWithoutParsing (address), false);
        stream->withConnectionTimeout (kConnectTimeoutMs);
        // With no redirects followed, a 3xx reply comes back as its own status and is refused
        // below as not 200.
        stream->withNumRedirectsToFollow (0);

        if (headers.isNotEmpty())
            stream->withExtraHeaders (headers);

        if (cancelled)
            stream->cancel();
    }

    // Connecting happens outside the lock, so cancel can take the lock and interrupt the stream
    // while this call blocks.
    if (! stream->connect (nullptr))
    {
        got.status = 0;
        got.error = cancelled ? kCancelled : kNoAnswer;
    }
    else
    {
        got.status = stream->getStatusCode();

        if (cancelled)
            got.error = kCancelled;
        else if (stream->isError())
            got.error = kNoAnswer;
        else if (got.status != 200)
            got.error = "the update server answered " + juce::String (got.status);
    }

    if (got.error.isNotEmpty())
    {
        dropStream();
        return false;
    }

    return true;
}

Connection::Got Connection::get (const juce::String& address, int limit)
{
    Got got;

    if (! open (address, "Cache-Control: no-cache\r\n", got))
        return got;

    {
        juce::MemoryOutputStream out (got.body, true);
        juce::HeapBlock<char> buffer (kListReadBytes);

        while (! cancelled)
        {
            const auto count = stream->read (buffer, kListReadBytes);

            if (count <= 0)
                break;

            out.write (buffer, (size_t) count);

            // The size is checked after each write, so the body may exceed limit by up to one 16
            // KiB read before it is refused; a negative limit counts as 0.
            if (out.getDataSize() > (size_t) juce::jmax (0, limit))
            {
                got.error = "the reply was too large";
                break;
            }
        }

        out.flush();
    }

    dropStream();

    if (cancelled)
        got.error = kCancelled;

    return got;
}

Connection::Got Connection::download (const juce::String& address, const juce::File& file, juce::int64 expectedSize,
                                      std::function<bool (juce::int64)> progress)
{
    Got got;

    if (! open (address, {}, got))
        return got;

    // Deleting first makes the file start empty, since a FileOutputStream on an existing file
    // writes after its old content.
    file.deleteFile();
    juce::FileOutputStream out (file, kFileBufferBytes);

    if (! out.openedOk())
    {
        dropStream();
        got.error = "could not write to " + file.getParentDirectory().getFullPathName();
        return got;
    }

    const auto diskFull = "could not write the download (is the disk full?)";
    juce::HeapBlock<char> buffer (kDownloadReadBytes);
    juce::int64 total = 0;

    while (! cancelled)
    {
        const auto count = stream->read (buffer, kDownloadReadBytes);

        if (count <= 0)
            break;

        total += count;

        // The count is checked before writing, so excess never reaches the file: with expectedSize
        // 1000 and two reads of 600, only the first 600 bytes are written.
        if (total > expectedSize)
        {
            got.error = "the download is larger than the update list says";
            break;
        }

        if (! out.write (buffer, (size_t) count))
        {
            got.error = diskFull;
            break;
        }

        // A progress callback that returns false marks the connection cancelled, which ends the
        // loop, makes the result cancelled and refuses any later open on this connection.
        if (progress != nullptr && ! progress (total))
            cancelled = true;
    }

    out.flush();
    dropStream();

    // The last buffered piece is written by the flush; a failure there
    // must not pass for a complete download.
    if (got.error.isEmpty() && out.getStatus().failed())
        got.error = diskFull;

    // A short reply is reported only when nothing else went wrong: a server that closes after 700
    // of 1000 bytes gives the part-way message with those counts.
    if (cancelled)
        got.error = kCancelled;
    else if (total != expectedSize && got.error.isEmpty())
        got.error = "the download stopped part way (" + juce::String (total) + " of " + juce::String (expectedSize) + " bytes)";

    return got;
}

//==============================================================================
namespace
{
    juce::File downloadAreaBase()
    {
       #if JUCE_LINUX || JUCE_BSD
        // XDG's cache folder: per user, unlike /tmp.
        const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});

        // Only an absolute XDG_CACHE_HOME is used; an unset or relative one falls back to
        // ~/.cache.
        if (juce::File::isAbsolutePath (xdg))
            return juce::File (xdg);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
       #else
        return juce::File::getSpecialLocation (juce::File::tempDirectory);
       #endif
    }

    bool makePrivateFolder (const juce::File& folder)
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);

        // The mkdir result is not checked because the folder may already exist. lstat judges what
        // is there without following a link, so a link fails the directory test, as does a folder
        // owned by another user.
        struct stat info {};

        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        if (! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
            return false;

        // Any group or other permission is cleared: mode 0755 gives 0755 & 077 = 055, so it is set
        // to 0700.
        if ((info.st_mode & 077) != 0)
            return ::chmod (folder.getFullPathName().toRawUTF8(), 0700) == 0;

        return true;
       #else
        folder.createDirectory();
        return folder.isDirectory() && ! folder.isSymbolicLink();
       #endif
    }
}

juce::File downloadArea()
{
    return downloadAreaBase().getChildFile ("Tollmere Updates");
}

bool downloadAreaIsPrivate()
{
    const auto base = downloadAreaBase();

    // The base is made first because on POSIX the area itself is made with mkdir, which creates no
    // missing parents.
    if (! base.isDirectory())
        base.createDirectory();

    return makePrivateFolder (downloadArea());
}

void cleanDownloadArea (const juce::String& productKey)
{
    if (productKey.isEmpty() || ! downloadAreaIsPrivate())
        return;

    for (const auto& folder : downloadArea().findChildFiles (juce::File::findDirectories, false, productKey + "-*",
                                                             juce::File::FollowSymlinks::yes))
        folder.deleteRecursively (false);
}

juce::File makeDownloadFolder (const juce::String& productKey)
{
    const auto areaIsPrivate = downloadAreaIsPrivate();
    // The key, a hyphen and a random 64-bit hex number match the key-* pattern that
    // cleanDownloadArea removes; getNonexistentChildFile alters the name if it is taken.
    const auto wanted = productKey + "-" + juce::String::toHexString (juce::Random().nextInt64());
    const auto folder = downloadArea().getNonexistentChildFile (wanted, {}, false);

    // Left uncreated in an area that is not ours, so the download can't open its file.
    if (areaIsPrivate)
        makePrivateFolder (folder);

    return folder;
}

juce::String installerFileName (const juce::String& productKey, const Version& version, const juce::String& platformKey)
{
    return productKey + "-" + version.toString() + (platformKey.startsWith ("mac") ? ".pkg" : "-Setup.exe");
}

//==============================================================================
namespace
{
    /** Hands the file to the hash in full 64-byte pieces from a large buffer,
        and ends the stream early when stopped or when the file can't be read. */
    class HashInput final : public juce::InputStream
    {
    public:
        HashInput (juce::FileInputStream& sourceToUse, const std::atomic<bool>* stopToUse)
            : source (sourceToUse), stop (stopToUse), buffer (kHashReadBytes)
        {
        }

        juce::int64 getTotalLength() override     { return source.getTotalLength(); }
        bool isExhausted() override               { return ended; }
        juce::int64 getPosition() override        { return position; }
        bool setPosition (juce::int64) override   { return false; }

        // Copies out of the buffer, refilling it when it is used up, until wanted bytes are given
        // or the input has ended; fewer bytes come back only at the end.
        int read (void* dest, int wanted) override
        {
            auto* out = static_cast<char*> (dest);
            int done = 0;

            while (done < wanted && ! ended)
            {
                if (start == filled)
                    refill();

                const auto count = juce::jmin (wanted - done, filled - start);
                std::memcpy (out + done, buffer + start, (size_t) count);
                start += count;
                done += count;
            }

            position += done;
            return done;
        }

        bool failed = false;

    private:
        void refill()
        {
            start = filled = 0;

            // The stop flag is checked once per 64 KiB read, and a stop counts as a failure, so
            // the hash is thrown away.
            if (stop != nullptr && stop->load())
            {
                failed = ended = true;
                return;
            }

            const auto count = source.read (buffer, kHashReadBytes);

            if (count < 0 || source.getStatus().failed())
                failed = true;

            if (count <= 0)
                ended = true;
            else
                filled = count;
        }

        juce::FileInputStream& source;
        const std::atomic<bool>* stop;
        juce::HeapBlock<char> buffer;
        int start = 0, filled = 0;
        juce::int64 position = 0;
        bool ended = false;
    };
}

juce::String sha256Of (const juce::File& file, const std::atomic<bool>* stop)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    HashInput hashed (in, stop);
    const juce::SHA256 hash (hashed);

    // The hash is kept only when the whole file went through: a stop after 64 KiB of a 200 KiB
    // file leaves the position at 65536, not 204800.
    if (hashed.failed || in.getPosition() != in.getTotalLength())
        return {};

    return hash.toHexString().toLowerCase();
}

bool installerMatches (const juce::File& file, const Installer& installer, const std::atomic<bool>* stop)
{
    // The size is compared first, so a file of the wrong size is never hashed; an empty hash from
    // a failed read never matches.
    if (! file.existsAsFile() || file.getSize() != installer.size)
        return false;

    const auto hash = sha256Of (file, stop);
    return hash.isNotEmpty() && hash == installer.sha256.toLowerCase();
}

} // namespace tollmere::update
