/*
 * Loads an OpenCL library at run time, prepares one device with a built program and queues picture
 * copies on it. loadLib takes its search settings from setLoaderSettings, so those come first, and
 * fills the function table g_api. initDevice refuses to run without that table and leaves context,
 * queue and program in file-wide variables, which the accessors return and the picture functions
 * use. Failures are logged through logLine and reported as false, so the caller decides whether to
 * go on.
 */
#include "vqa/VqaOcl.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "vqa/VqaDebug.h"

#define VQA_MODULE "../VqaOcl"

namespace vqa {
namespace ocl {

namespace {

Api g_api{};
bool g_loaded = false;
LoaderSettings g_settings;

cl_platform_id g_platform = nullptr;
cl_device_id g_device = nullptr;
cl_context g_context = nullptr;
cl_command_queue g_oclQueue = nullptr;
cl_program g_program = nullptr;
bool g_deviceIsCpu = false;
bool g_cpuRequested = false;
const char* g_source = nullptr;

struct Entry {
    const char* name;
    void** slot;
};

// Views a typed function pointer as void* storage, so that one loop can store dlsym results into
// pointers of different types. It relies on function and object pointers having the same size and
// form.
template <class T>
void** slotOf(T& p)
{
    return reinterpret_cast<void**>(&p);
}

// Returns at the first required name that is not found, leaving the table partly filled, so the
// caller must pass a scratch table and discard it on false.
bool resolveAll(void* handle, Api& a)
{
    const Entry entries[] = {
        {"clGetPlatformIDs", slotOf(a.GetPlatformIDs)},
        {"clCreateContext", slotOf(a.CreateContext)},
        {"clCreateContextFromType", slotOf(a.CreateContextFromType)},
        {"clCreateProgramWithSource", slotOf(a.CreateProgramWithSource)},
        {"clCreateProgramWithBinary", slotOf(a.CreateProgramWithBinary)},
        {"clBuildProgram", slotOf(a.BuildProgram)},
        {"clGetDeviceIDs", slotOf(a.GetDeviceIDs)},
        {"clGetProgramInfo", slotOf(a.GetProgramInfo)},
        {"clGetProgramBuildInfo", slotOf(a.GetProgramBuildInfo)},
        {"clCreateKernelsInProgram", slotOf(a.CreateKernelsInProgram)},
        {"clGetDeviceInfo", slotOf(a.GetDeviceInfo)},
        {"clCreateCommandQueue", slotOf(a.CreateCommandQueue)},
        {"clCreateKernel", slotOf(a.CreateKernel)},
        {"clCreateBuffer", slotOf(a.CreateBuffer)},
        {"clSetKernelArg", slotOf(a.SetKernelArg)},
        {"clFinish", slotOf(a.Finish)},
        {"clFlush", slotOf(a.Flush)},
        {"clEnqueueReadBuffer", slotOf(a.EnqueueReadBuffer)},
        {"clEnqueueWriteBuffer", slotOf(a.EnqueueWriteBuffer)},
        {"clEnqueueNDRangeKernel", slotOf(a.EnqueueNDRangeKernel)},
        {"clEnqueueReadBufferRect", slotOf(a.EnqueueReadBufferRect)},
        {"clEnqueueWriteBufferRect", slotOf(a.EnqueueWriteBufferRect)},
    };
    for (const Entry& e : entries) {
        *e.slot = ::dlsym(handle, e.name);
        if (!*e.slot) {
            // The message names the pointer: "g_pcl" + the name without "cl".
            logLine(VQA_MODULE, __LINE__, "ERROR: check of (g_pcl%s) failed!", e.name + 2);
            return false;
        }
    }
    *slotOf(a.ReleaseMemObject) = ::dlsym(handle, "clReleaseMemObject");
    *slotOf(a.ReleaseKernel) = ::dlsym(handle, "clReleaseKernel");
    // The two release pointers are looked up without a test and may be null here.
    return true;
}

std::string textInfo(cl_device_info what)
{
    std::vector<char> buffer(10240, 0);
    // The size passed is one less than the buffer, so the last zero stays as terminator. A value
    // that does not fit makes the query fail and gives an empty text.
    if (g_api.GetDeviceInfo(g_device, what, buffer.size() - 1, buffer.data(), nullptr) != CL_SUCCESS) return "";
    return buffer.data();
}

// T must have the size OpenCL defines for the queried value. The status is not looked at: a query
// that fails without writing yields zero.
template <class T>
T valueInfo(cl_device_info what)
{
    T v{};
    g_api.GetDeviceInfo(g_device, what, sizeof(v), &v, nullptr);
    return v;
}

// False can come with a success status when the device count is zero, so callers must not take the
// status alone as the answer.
bool firstDevice(cl_device_type type, cl_device_id* out, cl_int* status)
{
    cl_uint n = 0;
    *status = g_api.GetDeviceIDs(g_platform, type, 1, out, &n);
    return *status == CL_SUCCESS && n > 0;
}

// On success bytes holds the file plus one zero byte: a 100-byte file gives 101 elements. The zero
// ends source text for OpenCL, and initDevice subtracts it again for the length. An empty file
// counts as a failure.
bool readFile(const char* name, std::vector<char>* bytes)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f) {
        logLine(VQA_MODULE, __LINE__, "ERROR: cannot open %s", name);
        return false;
    }
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(f) : -1;
    ok = ok && length > 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->assign(size_t(length) + 1, 0);
        ok = std::fread(bytes->data(), 1, size_t(length), f) == size_t(length);
        bytes->resize(size_t(length) + 1);
    }
    std::fclose(f);
    if (!ok) logLine(VQA_MODULE, __LINE__, "ERROR: check of (lsize>0) failed!");
    return ok;
}

bool endsWith(const char* s, const char* suffix)
{
    const size_t n = std::strlen(s), m = std::strlen(suffix);
    // The length test must come first: with a name shorter than the suffix, s + n - m would point
    // before the string.
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

}  // namespace

const Api& api() { return g_api; }
bool loaded() { return g_loaded; }

void setLoaderSettings(const LoaderSettings& settings) { g_settings = settings; }

bool loadLib()
{
    logLine(VQA_MODULE, __LINE__, "experimental: loadLib() with extended path search");
    std::vector<std::string> names;
    // Names without a slash go through the dynamic linker's own search, while the later ones are
    // full paths below root.
    if (g_settings.systemNames) {
        names.push_back("libOpenCL.so");
        names.push_back("libOpenCL.so.1");
    }
    names.push_back(g_settings.root + "/system/vendor/lib/libOpenCL.so");
    names.push_back(g_settings.root + "/system/vendor/lib/libPVROCL.so");
    void* handle = nullptr;
    for (size_t i = 0; i < names.size() && !handle; ++i) {
        // RTLD_NOW makes a library with unresolvable functions fail here rather than at a later
        // call, and RTLD_LOCAL keeps its symbols out of the lookups of other libraries.
        handle = ::dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
        if (i + 1 < names.size())
            logLine(VQA_MODULE, __LINE__, "*** WARN: no %s, trying %s", names[i].c_str(), names[i + 1].c_str());
        else
            logLine(VQA_MODULE, __LINE__, "*** WARN: no %s, giving up", names[i].c_str());
    }
    if (!handle) return false;
    // Filled locally and copied only when complete, so g_api never holds a partial table. The
    // search has ended at the first library that opened; if that one lacks a required function,
    // later names are not tried.
    Api a{};
    if (!resolveAll(handle, a)) {
        // The handle stays open (as every opened one does); nothing is used.
        return false;
    }
    g_api = a;
    g_loaded = true;
    return true;
}

bool checkStatus(cl_int status, const char* call)
{
    if (status == CL_SUCCESS) return true;
    logLine(VQA_MODULE, __LINE__, "ERROR: %s status=%d", call, int(status));
    return false;
}

// The sign of size tells what source is: above zero, a program binary of that many bytes; below
// zero, zero-terminated program text; zero, the name of a file to read, taken as a binary if it
// ends in ".bin" and as text otherwise.
bool initDevice(const char* source, bool cpu, int size)
{
    if (!g_loaded) {
        logLine(VQA_MODULE, __LINE__, "assertion of (init) failed!");
        return false;
    }
    // The embedded program is built once per process and device kind.
    if (g_program && g_cpuRequested == cpu && size < 0 && source == g_source) return true;
    logLine(VQA_MODULE, __LINE__, "initializing OCL device: %s", cpu ? "CPU" : "GPU");
    cl_uint nPlatforms = 0;
    cl_int status = g_api.GetPlatformIDs(1, &g_platform, &nPlatforms);
    if (!checkStatus(status, "GetPlatformIDs(1, &platform, NULL)")) return false;
    if (nPlatforms == 0) {
        logLine(VQA_MODULE, __LINE__, "ERROR: check of (!status) failed!");
        return false;
    }
    cl_device_id dev = nullptr;
    if (cpu) {
        // With a success status but no device, checkStatus would return true and the caller would
        // go on without a program, so CL_DEVICE_NOT_FOUND is put in its place. The fallback below
        // does the same.
        if (!firstDevice(CL_DEVICE_TYPE_CPU, &dev, &status))
            return checkStatus(status ? status : CL_DEVICE_NOT_FOUND,
                               "GetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &device, NULL)");
    } else if (!firstDevice(CL_DEVICE_TYPE_GPU, &dev, &status)) {
        logLine(VQA_MODULE, __LINE__, "*** WARN: cannot use GPU for OCL, falling back to CPU");
        if (!firstDevice(CL_DEVICE_TYPE_CPU, &dev, &status))
            return checkStatus(status ? status : CL_DEVICE_NOT_FOUND,
                               "GetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &device, NULL)");
    }
    g_device = dev;
    // Asked from the device itself, because a GPU request may have fallen back to a CPU.
    g_deviceIsCpu = (valueInfo<cl_device_type>(CL_DEVICE_TYPE) & CL_DEVICE_TYPE_CPU) != 0;
    logLine(VQA_MODULE, __LINE__, "  DEVICE_NAME = %s", textInfo(CL_DEVICE_NAME).c_str());
    logLine(VQA_MODULE, __LINE__, "  DEVICE_VENDOR = %s", textInfo(CL_DEVICE_VENDOR).c_str());
    logLine(VQA_MODULE, __LINE__, "  DEVICE_VERSION = %s", textInfo(CL_DEVICE_VERSION).c_str());
    logLine(VQA_MODULE, __LINE__, "  DRIVER_VERSION = %s", textInfo(CL_DRIVER_VERSION).c_str());
    logLine(VQA_MODULE, __LINE__, "  DEVICE_MAX_COMPUTE_UNITS = %u", valueInfo<cl_uint>(CL_DEVICE_MAX_COMPUTE_UNITS));
    logLine(VQA_MODULE, __LINE__, "  DEVICE_MAX_CLOCK_FREQUENCY = %u",
            valueInfo<cl_uint>(CL_DEVICE_MAX_CLOCK_FREQUENCY));
    logLine(VQA_MODULE, __LINE__, "  DEVICE_GLOBAL_MEM_SIZE = %llu",
            (unsigned long long)valueInfo<cl_ulong>(CL_DEVICE_GLOBAL_MEM_SIZE));
    logLine(VQA_MODULE, __LINE__, "  DEVICE_MAX_WORK_GROUP_SIZE = %d",
            int(valueInfo<size_t>(CL_DEVICE_MAX_WORK_GROUP_SIZE)));
    logLine(VQA_MODULE, __LINE__, "  DEVICE_PREFERRED_VECTOR_WIDTH_CHAR = %d",
            int(valueInfo<cl_uint>(CL_DEVICE_PREFERRED_VECTOR_WIDTH_CHAR)));
    logLine(VQA_MODULE, __LINE__, "  DEVICE_EXTENSIONS = %s", textInfo(CL_DEVICE_EXTENSIONS).c_str());

    const cl_context_properties props[] = {CL_CONTEXT_PLATFORM, cl_context_properties(g_platform), 0};
    cl_context ctx = g_api.CreateContext(props, 1, &g_device, nullptr, nullptr, &status);
    if (!checkStatus(status, "CreateContext(props, 1, &device, NULL, NULL, &status)")) return false;
    // Properties of 0 give an in-order queue, so the copies queued below run in sequence with the
    // other commands on it.
    cl_command_queue q = g_api.CreateCommandQueue(ctx, g_device, 0, &status);
    if (!checkStatus(status, "CreateCommandQueue(context, device, 0, &status)")) return false;

    cl_program prog = nullptr;
    std::vector<char> file;
    bool binary = size > 0;
    const char* bytes = source;
    size_t length = size > 0 ? size_t(size) : 0;
    if (size > 0) {
        logLine(VQA_MODULE, __LINE__, "embedded binary");
        logLine(VQA_MODULE, __LINE__, "%s=%d", "size", size);
    } else if (size < 0) {
        logLine(VQA_MODULE, __LINE__, "embedded source");
        logLine(VQA_MODULE, __LINE__, "%s=%d", "size", size);
    } else {
        if (!source || !readFile(source, &file)) return false;
        bytes = file.data();
        // Leaves out the zero byte that readFile appended.
        length = file.size() - 1;
        binary = endsWith(source, ".bin");
        logLine(VQA_MODULE, __LINE__, binary ? "LOAD BINARY" : "LOAD SOURCE");
        logLine(VQA_MODULE, __LINE__, "%s=%d", "lsize", int(length));
    }
    if (binary) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
        cl_int binStatus = CL_SUCCESS;
        prog = g_api.CreateProgramWithBinary(ctx, 1, &g_device, &length, &b, &binStatus, &status);
        if (!checkStatus(status, "CreateProgramWithBinary(context, 1, &device, &size, &binary, NULL, &status)"))
            return false;
    } else {
        // Null lengths tell OpenCL that the text ends at its first zero byte, so the text must be
        // terminated.
        prog = g_api.CreateProgramWithSource(ctx, 1, &bytes, nullptr, &status);
        if (!checkStatus(status, "CreateProgramWithSource(context, 1, &source, NULL, &status)")) return false;
    }
    status = g_api.BuildProgram(prog, 1, &g_device, nullptr, nullptr, nullptr);
    // The first query gets the log's size, the second its text, with one extra byte as terminator.
    // It is printed directly because logLine would cut it to its 1024-character buffer. Other
    // failures have no log and go straight to checkStatus.
    if (status == CL_BUILD_PROGRAM_FAILURE) {
        size_t logSize = 0;
        g_api.GetProgramBuildInfo(prog, g_device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize);
        std::vector<char> log(logSize + 1, 0);
        g_api.GetProgramBuildInfo(prog, g_device, CL_PROGRAM_BUILD_LOG, logSize, log.data(), nullptr);
        std::printf("%s\n", log.data());
        std::fflush(stdout);
    }
    if (!checkStatus(status, "BuildProgram(program, 1, &device, NULL, NULL, NULL)")) return false;
    logLine(VQA_MODULE, __LINE__, "program built");
    // Set only after a successful build, so program() stays null until one initialisation has run
    // to its end.
    g_context = ctx;
    g_oclQueue = q;
    g_program = prog;
    // Keeps the request, not the device found: a repeated GPU call that fell back to a CPU still
    // matches the early return and does not build again.
    g_cpuRequested = cpu;
    // The early return compares this pointer, not the text. After a build from a file or binary it
    // is null, so the next call with embedded text builds anew.
    g_source = size < 0 ? source : nullptr;
    return true;
}

cl_context context() { return g_context; }
cl_command_queue queue() { return g_oclQueue; }
cl_program program() { return g_program; }
cl_device_id device() { return g_device; }
bool deviceIsCpu() { return g_deviceIsCpu; }

// True means only that the copy was queued: Pel must stay valid, and its pixels are not ready,
// until the queue has finished. Rows are packed in the buffer and S bytes apart in the picture:
// with Dx 640 and S 704, row 2 goes from byte 1280 to Pel + 1408.
bool readPicture(cl_mem buf, tPic* pThat)
{
    const size_t zero[3] = {0, 0, 0};
    const size_t region[3] = {size_t(pThat->Dx), size_t(pThat->Dy), 1};
    return checkStatus(g_api.EnqueueReadBufferRect(g_oclQueue, buf, CL_FALSE, zero, zero, region, 0, 0,
                                                   size_t(pThat->S), 0, pThat->Pel, 0, nullptr, nullptr),
                       "EnqueueReadBufferRect(g_oclQueue,buf, CL_FALSE, zero,zero,region, 0,0, pThat->S,0, "
                       "pThat->Pel, 0,NULL,NULL)");
}

// As readPicture, but for a buffer whose rows are pitch bytes apart, and copying only the top left
// nx by ny bytes. The picture's own Dx and Dy are not consulted, so the block must fit in it.
bool readPictureBlock(cl_mem buf, size_t pitch, int32_t nx, int32_t ny, tPic* pThat)
{
    const size_t zero[3] = {0, 0, 0};
    const size_t region[3] = {size_t(nx), size_t(ny), 1};
    // An empty block is success with nothing queued; OpenCL itself rejects a region with a zero
    // side.
    if (nx <= 0 || ny <= 0) return true;
    return checkStatus(g_api.EnqueueReadBufferRect(g_oclQueue, buf, CL_FALSE, zero, zero, region, pitch, 0,
                                                   size_t(pThat->S), 0, pThat->Pel, 0, nullptr, nullptr),
                       "EnqueueReadBufferRect(g_oclQueue,buf, CL_FALSE, zero,zero,region, pitch,0, pThat->S,0, "
                       "pThat->Pel, 0,NULL,NULL)");
}

// The reverse of readPicture, from spaced rows to packed ones. The call does not wait, so the
// pixels must stay valid and unchanged until the queue has finished the copy.
bool writePicture(cl_mem buf, const tPic* pThat)
{
    const size_t zero[3] = {0, 0, 0};
    const size_t region[3] = {size_t(pThat->Dx), size_t(pThat->Dy), 1};
    return checkStatus(g_api.EnqueueWriteBufferRect(g_oclQueue, buf, CL_FALSE, zero, zero, region, 0, 0,
                                                    size_t(pThat->S), 0, pThat->Pel, 0, nullptr, nullptr),
                       "EnqueueWriteBufferRect(g_oclQueue,buf, CL_FALSE, zero,zero,region, 0,0, pThat->S,0, "
                       "pThat->Pel, 0,NULL,NULL)");
}

}  // namespace ocl
}  // namespace vqa
