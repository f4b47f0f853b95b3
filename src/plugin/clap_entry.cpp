// The exported clap_entry record is defined here; the rest of the plug-in lives in the core.
