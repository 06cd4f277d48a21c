/* Machine-dependent JNI types and markers for the Windows builds (the JDK on the build
 * machine ships only the Linux form). */
#ifndef _JAVASOFT_JNI_MD_H_
#define _JAVASOFT_JNI_MD_H_

/* The 32-bit build exports its entry points only under the decorated names that the 32-bit
 * JVM looks up (_name@8), through its module-definition file. Marking them dllexport as well
 * would add a second, undecorated-style export name@8, so there JNIEXPORT is empty. */
#if defined(_WIN64)
#define JNIEXPORT __declspec(dllexport)
#else
#define JNIEXPORT
#endif
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif /* _JAVASOFT_JNI_MD_H_ */
