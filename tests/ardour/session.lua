-- One step of the Ardour test, run by ardour_test.py inside ardour7-lua:
--
--   ardour7-lua session.lua write <session folder> [program=<label>] [set:<parameter label>=<value>]...
--   ardour7-lua session.lua read  <session folder>
--   ardour7-lua session.lua audio <session folder> seconds=<n> tail=<n> out=<wav file> [set:...]...
--
-- write: a new session with one stereo track and the plug-in on it; picks the
--        program through Ardour's preset interface, then sets the values, saves.
-- read:  reopens the session and reports the plug-in's values.
-- audio: records the Dummy backend's pink noise through the plug-in and
--        exports the master bus as 32-bit float WAV.
--
-- Every result goes to stdout on a line starting "NMBL ", which the driver
-- reads; "NMBL done" comes last when the step succeeded.

local PLUGIN = "Nimbrel Shimmer Reverb Effect"
local TRACK = "Shimmer"
local RATE = 48000
-- An export preset the driver writes under $XDG_CONFIG_HOME/ardour7/export/.
local EXPORT_PRESET = "6c1d2f0e-4b7a-4f3e-9d52-0e8a3b7c5f21"

local mode, folder = arg[1], arg[2]
local program, seconds, tail, out
local edits = {}
for i = 3, #arg do
    local key, value = arg[i]:match ("^([^=]+)=(.*)$")
    if not key then
        error ("bad argument: " .. arg[i])
    elseif key:sub (1, 4) == "set:" then
        edits[#edits + 1] = { label = key:sub (5), value = tonumber (value) }
    elseif key == "program" then
        program = value
    elseif key == "seconds" then
        seconds = tonumber (value)
    elseif key == "tail" then
        tail = tonumber (value)
    elseif key == "out" then
        out = value
    else
        error ("unknown argument: " .. key)
    end
end

local function report (...)
    print ("NMBL " .. table.concat ({ ... }, "\t"))
end

local function start_engine (device)
    local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
    assert (backend, "no Dummy backend")
    backend:set_device_name (device)
end

local function session_name ()
    return folder:match ("([^/]+)/*$")
end

local function add_track_with_plugin ()
    local info
    for p in ARDOUR.LuaAPI.list_plugins ():iter () do
        if p.name == PLUGIN and p.type == ARDOUR.PluginType.VST3 then
            info = p
        end
    end
    assert (info, PLUGIN .. " is not among Ardour's plug-ins (scan or scan log missing?)")

    local tracks = Session:new_audio_track (2, 2, nil, 1, TRACK, ARDOUR.PresentationInfo.max_order,
                                            ARDOUR.TrackMode.Normal, true)
    assert (tracks:size () == 1, "no track")
    local track = tracks:front ()
    local proc = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, info.type, "")
    assert (not proc:isnil (), "cannot instantiate " .. PLUGIN)
    assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert the plug-in")
    return track, proc
end

local function find_plugin ()
    local route = Session:route_by_name (TRACK)
    assert (not route:isnil (), "track " .. TRACK .. " missing after reload")
    local proc = route:nth_plugin (0)
    assert (not proc:isnil (), "plug-in missing after reload")
    return proc
end

-- The host parameters by label, each with Ardour's parameter number (what
-- set_processor_param counts; the plug-in's hidden parameters are not counted).
local function parameters (proc)
    local plug = proc:to_insert ():plugin (0)
    local list, by_label = {}, {}
    local n = 0
    while true do
        local id, refs = plug:nth_parameter (n, false)
        if not refs[2] then
            break
        end
        if plug:parameter_is_input (id) then
            local entry = { n = n, label = plug:parameter_label (id) }
            list[#list + 1] = entry
            by_label[entry.label] = entry
        end
        n = n + 1
    end
    return plug, list, by_label
end

local function report_values (proc)
    local plug, list = parameters (proc)
    for _, p in ipairs (list) do
        local value, refs = ARDOUR.LuaAPI.get_processor_param (proc, p.n, false)
        assert (refs[3], "cannot read " .. p.label)
        report ("value", p.label, string.format ("%.6f", value))
    end
    local preset = plug:last_preset ()
    report ("preset", preset.valid and preset.label or "")
end

local function apply_edits (proc)
    local _, _, by_label = parameters (proc)
    for _, e in ipairs (edits) do
        local p = by_label[e.label]
        assert (p, "no parameter labelled " .. e.label)
        assert (ARDOUR.LuaAPI.set_processor_param (proc, p.n, e.value), "cannot set " .. e.label)
    end
end

if mode == "write" then
    start_engine ("Silence")
    assert (create_session (folder, session_name (), RATE), "cannot create the session")
    local _, proc = add_track_with_plugin ()
    if program then
        local plug = proc:to_insert ():plugin (0)
        local preset = plug:preset_by_label (program)
        assert (preset, "no program " .. program .. " among the plug-in's presets")
        assert (plug:load_preset (preset), "cannot load " .. program)
        sleep (0.3)
    end
    apply_edits (proc)
    -- Let the audio thread run blocks and the plug-in answer, as a user's
    -- pause between the last edit and saving would.
    sleep (0.5)
    report_values (proc)
    assert (Session:save_state ("", false, false, false, false, false) == 0, "cannot save")
    close_session ()
elseif mode == "read" then
    start_engine ("Silence")
    assert (load_session (folder, session_name ()), "cannot load the session")
    -- Whatever the plug-in announces after the restore arrives with the
    -- blocks that follow it.
    sleep (1.0)
    report_values (find_plugin ())
    close_session ()
elseif mode == "audio" then
    assert (seconds and tail and out, "audio needs seconds, tail and out")
    start_engine ("Pink Noise")
    assert (create_session (folder, session_name (), RATE), "cannot create the session")
    local track, proc = add_track_with_plugin ()
    apply_edits (proc)
    track:input ():disconnect_all (nil)
    track:input ():audio (0):connect ("system:capture_1")
    track:input ():audio (1):connect ("system:capture_2")

    track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
    Session:maybe_enable_record (false)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    sleep (seconds)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    -- The butler writes the take and the region appears after the stop.
    local recorded = 0
    for _ = 1, 50 do
        sleep (0.1)
        for r in track:playlist ():region_list ():iter () do
            recorded = r:position ():samples () + r:length ():samples ()
        end
        if recorded > 0 and not Session:transport_rolling () then
            break
        end
    end
    assert (recorded > 0, "nothing was recorded")
    report ("recorded", tostring (recorded))

    local export = Session:simple_export ()
    assert (export:set_preset (EXPORT_PRESET), "export preset not found")
    export:set_folder (out:match ("^(.*)/[^/]+%.wav$"))
    export:set_name (out:match ("([^/]+)%.wav$"))
    export:set_range (0, recorded + math.floor (tail * RATE))
    assert (export:run_export (), "export failed")
    -- Ardour 7.3 can corrupt its heap when an exporter is destroyed, with or
    -- without a plug-in on the track: the process ends here, exporter alive.
    report ("done")
    os.exit (0, false)
else
    error ("unknown mode " .. tostring (mode))
end

report ("done")
