-- Placeholder until the scripting subsystem is built.
return {}
