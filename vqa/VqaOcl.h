#ifndef TRELVO_VQA_VQAOCL_H
#define TRELVO_VQA_VQAOCL_H

// OpenCL for the accelerator, opened at run time: the loader resolves the
// entry points from the first library that opens ("libOpenCL.so",
// "libOpenCL.so.1", then the vendor paths of Android devices below the
// configured root); initDevice sets up one platform, device, context, queue
// and program for the process. Failures are log lines and false results:
// the accelerator factory then falls back.

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <string>

#include "vqa/VisionAcc.h"

namespace vqa {
namespace ocl {

struct Api {
    decltype(&::clGetPlatformIDs) GetPlatformIDs;
    decltype(&::clCreateContext) CreateContext;
    decltype(&::clCreateContextFromType) CreateContextFromType;
    decltype(&::clCreateProgramWithSource) CreateProgramWithSource;
    decltype(&::clCreateProgramWithBinary) CreateProgramWithBinary;
    decltype(&::clBuildProgram) BuildProgram;
    decltype(&::clGetDeviceIDs) GetDeviceIDs;
    decltype(&::clGetProgramInfo) GetProgramInfo;
    decltype(&::clGetProgramBuildInfo) GetProgramBuildInfo;
    decltype(&::clCreateKernelsInProgram) CreateKernelsInProgram;
    decltype(&::clGetDeviceInfo) GetDeviceInfo;
    decltype(&::clCreateCommandQueue) CreateCommandQueue;
    decltype(&::clCreateKernel) CreateKernel;
    decltype(&::clCreateBuffer) CreateBuffer;
    decltype(&::clSetKernelArg) SetKernelArg;
    decltype(&::clFinish) Finish;
    decltype(&::clFlush) Flush;
    decltype(&::clEnqueueReadBuffer) EnqueueReadBuffer;
    decltype(&::clEnqueueWriteBuffer) EnqueueWriteBuffer;
    decltype(&::clEnqueueNDRangeKernel) EnqueueNDRangeKernel;
    decltype(&::clEnqueueReadBufferRect) EnqueueReadBufferRect;
    decltype(&::clEnqueueWriteBufferRect) EnqueueWriteBufferRect;
    // Optional: objects are released when present.
    decltype(&::clReleaseMemObject) ReleaseMemObject;
    decltype(&::clReleaseKernel) ReleaseKernel;
};

// The resolved entry points (all null until loadLib succeeded).
const Api& api();
bool loaded();

// Where the loader looks: the vendor paths are taken below root (empty: the
// file system's root); systemNames false skips the two loader names (tests).
struct LoaderSettings {
    std::string root;
    bool systemNames = true;
};
void setLoaderSettings(const LoaderSettings& settings);

// Opens the library and resolves the 22 entry points; false (after warnings)
// when no library opens or one of them is missing.
bool loadLib();

// Prepares the device and builds the program. size > 0: a program binary of
// that many bytes; size < 0: source text ending in a zero byte; 0: the name
// of a file to read (".bin" names hold a binary). The process keeps one
// device, context, queue and program: a second call with the same embedded
// source for the same device kind reuses them. False (with log lines) when any step fails.
bool initDevice(const char* program, bool cpu, int size);

cl_context context();
cl_command_queue queue();
cl_program program();
cl_device_id device();
// True when the device in use is a CPU device.
bool deviceIsCpu();

// Non-blocking rectangular transfers of Dx x Dy bytes between the buffer's
// origin (rows of Dx bytes) and the picture rows (stride S).
bool readPicture(cl_mem buf, tPic* pThat);
bool writePicture(cl_mem buf, const tPic* pThat);

// The nx x ny block at the origin of a buffer whose rows hold pitch bytes,
// into the picture rows (non-blocking).
bool readPictureBlock(cl_mem buf, size_t pitch, int32_t nx, int32_t ny, tPic* pThat);

// Logs "ERROR: <call> status=<status>" and returns false unless status is
// CL_SUCCESS.
bool checkStatus(cl_int status, const char* call);

}  // namespace ocl
}  // namespace vqa

#endif
