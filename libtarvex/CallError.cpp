/*
 * Turns any exception into the record and status a C call reports: the library's own CallError
 * keeps its record, and the engine's, the loaders' and the standard library's errors each get a
 * fixed status.
 */
#include "CallError.h"

#include "playback/Playback.h"
#include "waveforms/WaveShapes.h"

#include <new>

namespace {

// A line of 0 gives the record no place.
ErrorRecord Failure(tarvex_status status, const char *message, uint64_t line = 0)
{
    ErrorRecord record;
    record.status = status;
    record.message = message;
    record.line = line;
    return record;
}

}

ErrorRecord RecordOf(std::exception_ptr error) noexcept
{
    try {
        try {
            // The handlers are tried in order, so the first one that matches picks the status.
            std::rethrow_exception(error);
        } catch (const CallError &failure) {
            return failure.Record();
        } catch (const BoardRefusalError &failure) {
            return Failure(TARVEX_ERROR_DEVICE, failure.what());
        } catch (const LineTooLongError &failure) {
            return Failure(TARVEX_ERROR_FILE, failure.what(), failure.LineNumber());
        } catch (const UsageError &failure) {
            return Failure(TARVEX_ERROR_ARGUMENT, failure.what());
        } catch (const std::bad_alloc &) {
            return Failure(TARVEX_ERROR_MEMORY, "There is not enough memory.");
        } catch (const std::exception &failure) {
            return Failure(TARVEX_ERROR_INTERNAL, failure.what());
        } catch (...) {
            return Failure(TARVEX_ERROR_INTERNAL, "An error the library does not know.");
        }
    } catch (...) {
        // Copying the text ran out of memory.
        ErrorRecord bare;
        bare.status = TARVEX_ERROR_MEMORY;
        return bare;
    }
}
