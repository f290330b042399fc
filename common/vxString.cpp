// placeholder replaced by the shared helpers
