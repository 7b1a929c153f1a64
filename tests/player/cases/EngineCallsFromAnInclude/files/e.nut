EngineSetClockScale(g_engine, 0.0004); print("scale " + EngineGetClockScale(g_engine));
EngineSetClockScale(g_engine, 1.0);
print("tool " + (EngineGetToolMode(g_engine) == NoTool) + " " + g_platform);
local cache = EngineNewResourceSet(g_engine); local before = EngineSetResourceCache(g_engine, cache);
local t = EngineLoadTexture(g_engine, "crate.tga");
print("texture " + ObjectIsSame(t, EngineFindTexture(g_engine, "crate.tga")));
EngineSetupResources(g_engine); EngineOutputCacheStatistics(g_engine);
print("back " + ObjectIsSame(EngineSetResourceCache(g_engine, before), cache));
