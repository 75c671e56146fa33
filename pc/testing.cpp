// The test hooks that belong to no one device: the machine put on a test monitor, and the
// record of what the system did.
#include "pc/testing.h"

#include "pc/machine.h"

namespace {
struct Recorder {
    bool on;
    std::vector<PcEvent> events;
};
Recorder recorder;
}  // namespace

void record_port(bool out, uint16_t port, uint8_t value) {
    if (recorder.on) recorder.events.push_back(PcEvent{out ? PcEvent::PORT_OUT : PcEvent::PORT_IN, port, value, {}});
}

void record_interrupt(uint8_t number, const RegisterBlock& registers) {
    if (recorder.on) recorder.events.push_back(PcEvent{PcEvent::INTERRUPT, number, registers.ax, registers});
}

void pc_reset() {
    recorder = Recorder{};
    reset_power();
    reset_idle();
    reset_segments();
    reset_dos();
    reset_directory();
    reset_dac();
    reset_timer_device(true);
    reset_display(true);
    reset_keyboard(true);
}

void pc_record(bool on) {
    recorder.on = on;
    if (on) recorder.events.clear();
}

const std::vector<PcEvent>& pc_events() { return recorder.events; }
