/* A library with thread-local data of its own, loaded with dlopen by
   dynamic_tls_probe: its block of thread-local storage is made by the C
   library with malloc when a thread first touches it, and this one record is
   all the block holds, so its address is the block's. */
struct ProbeRecord {
    void* slot;
    int value;
};

__thread struct ProbeRecord lumora_probe_record;

__attribute__((visibility("default"))) void* lumora_probe_block(void) { return &lumora_probe_record; }

__attribute__((visibility("default"))) void lumora_probe_keep(void* pointer) {
    lumora_probe_record.slot = pointer;
}
