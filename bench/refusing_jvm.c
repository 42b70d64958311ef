/* A VM library that refuses to create a VM: the launcher's start-up runs up to VM creation and stops there. */
int JNI_CreateJavaVM(void **vm, void **env, void *args) {
    (void)vm;
    (void)env;
    (void)args;
    return -1;
}

int JNI_GetDefaultJavaVMInitArgs(void *args) {
    (void)args;
    return 0;
}
