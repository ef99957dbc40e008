/*
 * tarvex.h: the C interface of libtarvex, for programs and scripts that
 * drive a Tarvex board without its windows: C and C++, Python (ctypes),
 * MATLAB (loadlibrary), LabVIEW, C# and the like. It plays, makes and
 * checks waveforms exactly as tarvex-player and tarvex-cli do: the same
 * engine, the same device calls, the same file format.
 *
 * The rules every function keeps:
 *
 * - Every function returns a tarvex_status: TARVEX_OK (0) or an error.
 *   After an error, tarvex_last_error() on the same thread gives its text
 *   (and the file and line it concerns, where there is one). Each call
 *   but tarvex_last_error() clears the calling thread's last error first.
 * - No call crashes or hangs on bad arguments: a null pointer, a count of
 *   zero, a buffer shorter than its count, more than 8 values a frame, a
 *   rate outside 1 to 125 kHz or a handle already closed give
 *   TARVEX_ERROR_ARGUMENT (or TARVEX_ERROR_HANDLE) and change nothing.
 * - Text in and out is UTF-8, file names included, on every system.
 * - Memory: what the library hands out (values, counts, JSON, messages)
 *   it allocates, and the caller gives back with tarvex_free() once done;
 *   it is the caller's from then on and no later call touches it. Text
 *   that a call returns as `const char *` without saying so is the
 *   library's and must not be freed. Buffers the caller passes in are
 *   only read, and only during the call: a playback started in the
 *   background plays a copy of what it was given.
 * - Threads: every function may be called from any thread. A playback's
 *   engine and every device call it makes run on a thread of the
 *   playback's own, for blocking playback as for background playback;
 *   other threads only ask it things (the rate, a stop, its state).
 * - One playback runs at a time in a process, and tarvex_check() uses the
 *   same engine (with no board): while one of them runs, another start,
 *   play, check or board detection is refused with TARVEX_ERROR_BUSY
 *   rather than waiting.
 */
#ifndef TARVEX_H
#define TARVEX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(TARVEX_BUILDING_LIBRARY)
#    define TARVEX_API __declspec(dllexport)
#  else
#    define TARVEX_API __declspec(dllimport)
#  endif
/* The C calling convention on 32-bit Windows too, as ctypes.CDLL expects. */
#  define TARVEX_CALL __cdecl
#else
#  define TARVEX_API __attribute__((visibility("default")))
#  define TARVEX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------
 * Statuses and errors
 * ------------------------------------------------------------------- */

typedef int32_t tarvex_status;

#define TARVEX_OK 0
/* An argument is wrong: a null pointer, a count, a rate, a value in a buffer. */
#define TARVEX_ERROR_ARGUMENT 1
/* A file cannot be read or written, or what it holds cannot be played. */
#define TARVEX_ERROR_FILE 2
/* The board: none that can play, or it stopped taking frames. */
#define TARVEX_ERROR_DEVICE 3
/* The handle is not an open board (never opened, or closed already). */
#define TARVEX_ERROR_HANDLE 4
/* A playback or a check is running already (see the rules above). */
#define TARVEX_ERROR_BUSY 5
/* Memory ran out, or a result is too large for this build's memory. */
#define TARVEX_ERROR_MEMORY 6
/* Something the library did not foresee; the text says what. */
#define TARVEX_ERROR_INTERNAL 7

/*
 * The calling thread's last error: the text of the error of its latest
 * call (an empty text when that call succeeded), the file it concerns
 * and the line (or, for a buffer, the frame) from 1, and the value's
 * position in that line or frame from 1. `path` gives "" and `line` and
 * `column` 0 where the error concerns no file, line or value. Each
 * pointer may be null when that part is not wanted. The texts stay valid
 * until the thread's next call into the library.
 * Returns TARVEX_OK, whatever the last error was.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_last_error(const char **message, const char **path,
                                                       uint64_t *line, int32_t *column);

/* Gives back what the library handed out; null is allowed and does nothing. */
TARVEX_API tarvex_status TARVEX_CALL tarvex_free(void *memory);

/* The project's version ("0.1"), in static storage. */
TARVEX_API tarvex_status TARVEX_CALL tarvex_version(const char **version);

/* ---------------------------------------------------------------------
 * Boards and the device library
 * ------------------------------------------------------------------- */

/* The device library's indices: 0 to 7. */
#define TARVEX_BOARD_INDICES 8

/* One device index as the device selection detects it. */
typedef struct tarvex_board_info {
    int32_t index;        /* 0 to 7 */
    int32_t present;      /* 1 where the device library has a device at this index */
    uint32_t product_id;  /* its product ID; 0 where none is present */
    int32_t supported;    /* 1 for a board that can play (product 0x4001 or 0x4002) */
    char text[64];        /* the row as the device selection shows it, NUL-terminated:
                             "0: Tarvex", "3: <no device at this index>" */
} tarvex_board_info;

/*
 * Detects the devices at every index, as the window's device selection
 * and `tarvex-cli scan` do, and fills boards[0] to boards[7] in index
 * order. `capacity` is the number of elements `boards` has room for and
 * must be at least TARVEX_BOARD_INDICES; *count is set to 8.
 * TARVEX_ERROR_BUSY while a playback runs.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_boards(tarvex_board_info *boards, size_t capacity, size_t *count);

/*
 * Which answers the device calls: the maker's library or the built-in
 * simulated board (chosen once, at the first device call of the process).
 * *simulated is 1 for the simulated board; *library is the maker's
 * library's path (the one that answers, or the one found and refused),
 * or null when none was found; *reason says in a sentence which answers
 * and why. The texts are the library's and last until the process ends.
 * Any of the pointers may be null. On Linux a maker's library found is not
 * loaded when the process was started with an empty or relative entry in
 * LD_LIBRARY_PATH, through which the dynamic linker would take the
 * libraries it needs from the current directory; the reason names them.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_backend(int32_t *simulated, const char **library, const char **reason);

/* ---------------------------------------------------------------------
 * Opening a board
 * ------------------------------------------------------------------- */

/* A board opened by tarvex_open(). 0 is never a handle; a closed handle's
 * number is never given out again in the process. */
typedef uint32_t tarvex_handle;

/* For tarvex_open(): the first board that can play, as tarvex-cli play chooses. */
#define TARVEX_FIRST_PLAYABLE (-1)

/*
 * Detects the devices and opens the board at `index` (0 to 7), or with
 * TARVEX_FIRST_PLAYABLE the first that can play. TARVEX_ERROR_DEVICE,
 * with the detection's rows in the text, when that index (or every
 * index) has no board that can play; TARVEX_ERROR_BUSY while a playback
 * runs. Opening makes no call to the board but the detection's.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_open(int32_t index, tarvex_handle *board);

/* The device index an open board is at. */
TARVEX_API tarvex_status TARVEX_CALL tarvex_board_index(tarvex_handle board, int32_t *index);

/*
 * Stops the board's playback, if one runs (as tarvex_stop()), and closes
 * the handle. TARVEX_ERROR_HANDLE for a handle that is not open.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_close(tarvex_handle board);

/* ---------------------------------------------------------------------
 * Playing
 *
 * A playback opens the board's output at the rate given, sends the
 * frames over and over, loop after loop, as GO does, and runs until it is
 * stopped, its time is up, or it fails (a file line it cannot play, or a
 * board that has refused frames for 30 seconds). Between refused sends
 * it sleeps, as tarvex-cli play does, rather than asking again at once.
 *
 * A buffer of frames is `frames` frames of `values_per_frame` values (1
 * to 8, one a DAC from DAC 0), the 16-bit values back to back, frame
 * after frame: frame f's value for DAC d is values[f * values_per_frame
 * + d]. `value_count` is the number of values the buffer holds, at least
 * frames * values_per_frame. A buffer plays exactly as the file that
 * tarvex_write() makes of it: a value whose low 16 bits are 5000 (the
 * end of a line's values in that format) is refused with its frame and
 * position (TARVEX_ERROR_ARGUMENT).
 *
 * `rate_khz` is the slider's whole kHz, 1 to 125; the board gets the
 * divisor of 12 MHz nearest to it.
 *
 * `milliseconds` is how long to play, or TARVEX_UNTIL_STOPPED.
 * ------------------------------------------------------------------- */

#define TARVEX_UNTIL_STOPPED (-1)

/*
 * Starts playing the file at `path` in the background, on a thread of
 * its own, and returns once it has started. The file is read in full
 * before this returns: later changes to it change nothing. Errors in
 * reading it are TARVEX_ERROR_FILE. TARVEX_ERROR_BUSY while a playback
 * or check runs.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_start_file(tarvex_handle board, const char *path, int32_t rate_khz,
                                                       int64_t milliseconds);

/* Starts playing a copy of the buffer in the background, as tarvex_start_file(). */
TARVEX_API tarvex_status TARVEX_CALL tarvex_start_frames(tarvex_handle board, const uint16_t *values,
                                                         size_t value_count, uint64_t frames,
                                                         int32_t values_per_frame, int32_t rate_khz,
                                                         int64_t milliseconds);

/*
 * Blocking playback: as the start functions, then waits until the
 * playback ends (its time is up, or tarvex_stop() from another thread)
 * and returns how it ended: TARVEX_OK, or its error.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_play_file(tarvex_handle board, const char *path, int32_t rate_khz,
                                                      int64_t milliseconds);
TARVEX_API tarvex_status TARVEX_CALL tarvex_play_frames(tarvex_handle board, const uint16_t *values,
                                                        size_t value_count, uint64_t frames,
                                                        int32_t values_per_frame, int32_t rate_khz,
                                                        int64_t milliseconds);

/*
 * Waits at most `timeout_ms` milliseconds (0: only looks; TARVEX_UNTIL_STOPPED:
 * no limit) for the board's playback to end. *playing is 1 when it still
 * plays at the return, else 0. Once it has ended, returns how it ended
 * (TARVEX_OK, or its error and text), as often as it is asked, until the
 * next start. A script's own loop of short waits lets it answer Ctrl-C.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_wait(tarvex_handle board, int32_t timeout_ms, int32_t *playing);

/*
 * Asks the playback to stop and returns once its engine has stopped (the
 * board's output stays open, frames not yet sent are dropped, as when
 * the window stops). Returns how the playback ended: TARVEX_OK, or the
 * error it had ended with before the stop. TARVEX_OK when none plays.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_stop(tarvex_handle board);

/*
 * The slider's change: `rate_khz` (1 to 125). While the board plays, its
 * engine sends the board the divisor after the line it is at, as the
 * window does, and changes follow one another in the order asked; this
 * returns at once. While it does not play, the divisor is sent at once
 * (TARVEX_ERROR_BUSY while another board plays). The rate stays the
 * board's until the next start.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_set_rate(tarvex_handle board, int32_t rate_khz);

/* What the board's latest playback has done so far. */
typedef struct tarvex_playback_state {
    int32_t playing;         /* 1 while the engine plays */
    int32_t rate_khz;        /* the latest rate set: started at, or changed to */
    uint64_t lines;          /* lines (frames) the engine has taken */
    uint64_t loops;          /* loops of the file or buffer finished */
    uint64_t sends;          /* batches sent to the board */
    uint64_t refusals;       /* sends the board answered not-ready */
    uint64_t underruns;      /* the simulated board's: times its queue ran dry */
    int32_t underruns_known; /* 1 when the simulated board answers; 0 for the maker's
                                board, which does not tell (underruns is then 0) */
    int32_t failed;          /* 1 when the playback ended with an error */
} tarvex_playback_state;

/* Fills *state. All zero but rate_khz before the board's first playback. */
TARVEX_API tarvex_status TARVEX_CALL tarvex_state(tarvex_handle board, tarvex_playback_state *state);

/* ---------------------------------------------------------------------
 * Files and waveforms (no board needed; these may run while a board plays)
 * ------------------------------------------------------------------- */

/*
 * check's report of the file at `path` at `rate_khz`, as the JSON
 * `tarvex-cli check --json` prints (UTF-8, NUL-terminated). *json is the
 * caller's, to give back with tarvex_free(); *length (may be null) is
 * its length without the NUL. A file that cannot be read is
 * TARVEX_ERROR_FILE; TARVEX_ERROR_BUSY while a playback runs.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_check_json(const char *path, int32_t rate_khz, char **json,
                                                       size_t *length);

/*
 * Makes what `tarvex-cli generate WAVE... --rate RATE [--lines LINES]`
 * writes, as frames: `waves` holds `wave_count` (1 to 8) waves, one a
 * DAC from DAC 0, written as generate's WAVE arguments are
 * ("sine:1k,amp=20000,offset=32768", "square:250", "dc,level=1000");
 * `lines` is the loop's length, or 0 for the smallest loop that holds
 * whole periods of every wave. On success *values holds *frames frames
 * of wave_count values each (the caller's, for tarvex_free()),
 * *end_markers_moved (may be null) how many values of 5000 were moved to
 * 4999 or 5001, and *messages (may be null; else the caller's, for
 * tarvex_free()) the notes generate prints, one a line ("DAC 0: 1 kHz
 * asked, 1.428571 kHz made"), or an empty text. A wave that cannot be
 * read or made is TARVEX_ERROR_ARGUMENT with generate's message.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_generate(const char *const *waves, int32_t wave_count, int32_t rate_khz,
                                                     uint64_t lines, uint16_t **values, uint64_t *frames,
                                                     uint64_t *end_markers_moved, char **messages);

/*
 * Reads the file at `path` exactly as the player does (CR LF, CR or LF
 * end a line; each line's values end at the first entry that is empty,
 * not a number or 5000). On success *lines is the number of lines,
 * *widest the most values any line yields (0 when none yields any),
 * *values lines * widest values, line after line, each line's values
 * followed by zeros up to widest, and *counts (may be null) the number of
 * values each line yields, one uint32_t a line. Both arrays are the
 * caller's, for tarvex_free(); with 0 lines or widest 0, *values may be
 * null. A line of more than 8192 values (more than a frame holds) is
 * TARVEX_ERROR_FILE naming it. The file is read a piece at a time, never
 * held whole, on threads of the call's own (one for each processor, up to
 * 8, for a file of some megabytes), which end before it returns.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_read(const char *path, uint16_t **values, uint64_t *lines,
                                                 int32_t *widest, uint32_t **counts);

/* tarvex_write()'s flags, or-ed together. */
#define TARVEX_WRITE_FORCE 1            /* replace a file of that name */
#define TARVEX_WRITE_MOVE_END_MARKER 2  /* write a 5000 as 5001, as generate does, and count it */

/*
 * Writes the buffer (as for playing: frames of values_per_frame values,
 * 1 to 8) to `path` as tarvex-cli generate writes its file: a line a
 * frame, LF line ends, eight entries a line, the DACs not given left
 * blank. The file is written under a temporary name beside it and put in
 * place once complete, never over an existing file without
 * TARVEX_WRITE_FORCE. A value of 5000 (which would end its line's
 * values) is TARVEX_ERROR_ARGUMENT with its frame and position, and
 * nothing is written, unless TARVEX_WRITE_MOVE_END_MARKER is given;
 * *end_markers_moved (may be null) tells how many moved. A large buffer
 * is formatted on threads of the call's own, as tarvex_read reads.
 */
TARVEX_API tarvex_status TARVEX_CALL tarvex_write(const char *path, const uint16_t *values, size_t value_count,
                                                  uint64_t frames, int32_t values_per_frame, int32_t flags,
                                                  uint64_t *end_markers_moved);

#ifdef __cplusplus
}
#endif

#endif
