#ifndef TRELVO_TESTS_SUPPORT_GZIPBYTES_H
#define TRELVO_TESTS_SUPPORT_GZIPBYTES_H

// Bytes in a gzip wrapper, as a tfbx file stores them.

#include <google/protobuf/io/gzip_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace trelvo {
namespace testsupport {

inline std::string gzipBytes(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    std::string out;
    google::protobuf::io::StringOutputStream raw(&out);
    google::protobuf::io::GzipOutputStream::Options options;
    options.format = google::protobuf::io::GzipOutputStream::GZIP;
    google::protobuf::io::GzipOutputStream gz(&raw, options);
    void* buffer;
    int n;
    size_t done = 0;
    while (done < size && gz.Next(&buffer, &n)) {
        const size_t take = static_cast<size_t>(n) < size - done ? static_cast<size_t>(n) : size - done;
        std::memcpy(buffer, bytes + done, take);
        done += take;
        if (take < static_cast<size_t>(n))
            gz.BackUp(n - static_cast<int>(take));
    }
    gz.Close();
    return out;
}

inline std::string gzipBytes(const std::string& data)
{
    return gzipBytes(data.data(), data.size());
}

}  // namespace testsupport
}  // namespace trelvo

#endif
