package com.unity3d.player;

import android.app.Activity;

/** Stand-in for Unity's player class: the activity Unity runs in. */
public class UnityPlayer {
    public static Activity currentActivity;
}
