/* Plays a 1 kHz sine on DAC 0 of the first board that can play, for a
 * second at 100 kHz, and tells what the board did. */
#include <stdio.h>
#include <tarvex.h>

static int failed(tarvex_status status)
{
    const char *message = "";
    if (status == TARVEX_OK)
        return 0;
    tarvex_last_error(&message, NULL, NULL, NULL);
    fprintf(stderr, "tarvex: %s\n", message);
    return 1;
}

int main(void)
{
    const char *waves[] = {"sine:1k,amp=20000,offset=32768"};
    uint16_t *values = NULL;
    uint64_t frames = 0;
    tarvex_handle board = 0;
    tarvex_playback_state state;

    if (failed(tarvex_generate(waves, 1, 100, 0, &values, &frames, NULL, NULL)))
        return 1;
    if (failed(tarvex_open(TARVEX_FIRST_PLAYABLE, &board))) {
        tarvex_free(values);
        return 1;
    }
    /* Blocking: returns after 1000 ms, or once another thread calls tarvex_stop. */
    if (failed(tarvex_play_frames(board, values, (size_t)frames, frames, 1, 100, 1000))
        || failed(tarvex_state(board, &state))) {
        tarvex_close(board);
        tarvex_free(values);
        return 1;
    }
    printf("%llu lines played, %llu loops, %llu refusals\n", (unsigned long long)state.lines,
           (unsigned long long)state.loops, (unsigned long long)state.refusals);
    tarvex_close(board);
    tarvex_free(values);
    return 0;
}
